/*
 * Feeds handmade WAV bytes to WavTableReader, then the same hostile files to Quessel2PresetManager
 * and the kernel. The reader tests parse from memory through readTable() and compare samples
 * exactly with a ramp, with JUCE's own reader or with a list built by hand. The fixture tests
 * write their files to the user's Tables folder first, then call start(), then find each table by
 * name and load it. hostileCases() serves both halves, so one expected length per case decides
 * what the reader and the loader must do.
 */
#include "PresetTestSupport.h"
#include "WavFileBuilder.h"

#include "engine/Quessel2DSPKernel.h"
#include "presets/Quessel2PresetManager.h"
#include "presets/WavTableReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <fstream>
#include <limits>

#include <sys/stat.h>

using namespace WavFileBuilder;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
// Just under 4 GiB, far beyond any file built here, and different from 0xffffffff, which RF64 uses
// to mean that the size is in ds64.
constexpr std::uint32_t huge = 0xfffffff0u;

// What one parse gave. The length is the reader's own figure, while samples stays empty when the
// file is invalid or the read fails, and holds at most TableStore::capacity values.
struct ReadResult
{
    bool valid = false;
    std::uint64_t length = 0;
    std::vector<float> samples;
};

// Parses the bytes and reads the first channel in one go. The stream refers to the caller's bytes
// without copying them, which is enough because it ends with this call.
ReadResult readTable (const Bytes& bytes)
{
    juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
    WavTableReader reader (stream);
    ReadResult result { reader.isValid(), reader.getLengthInSamples(), {} };
    if (result.valid)
    {
        // The length comes from the file, so the buffer is capped before it is allocated; a
        // header's claim cannot decide how much memory the test takes.
        result.samples.resize ((size_t) std::min<std::uint64_t> (result.length, TableStore::capacity));
        if (! reader.readFirstChannel (result.samples.data(), result.samples.size()))
            result.samples.clear();
    }
    return result;
}

// The peak virtual memory of the process so far, in bytes; it only grows.
std::int64_t peakVirtualMemory()
{
    // Linux reports the figure as a line such as "VmPeak:   20480 kB". Dropping the seven
    // characters of the label leaves text that stoll reads up to the unit, and 20480 * 1024 gives
    // 20971520 bytes.
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmPeak:", 0) == 0)
            return std::stoll (line.substr (7)) * 1024;
    return -1;
}

// The classes of hostile or damaged file, each with what loading it must give: refused
// (length 0) or the samples the file really holds, as a prefix of the 4,096-sample ramp.
struct HostileCase
{
    const char* name;
    Bytes bytes;
    // Counted in samples of the first channel. The reader must report exactly this; the loader
    // also needs a whole 2,048-sample frame, so it refuses the cases with 1000 and 2047.
    std::uint64_t expectedLength;
};

// The position in this list names the file in the loader test (case0.wav, case1.wav and so on),
// while the name appears in failure messages.
std::vector<HostileCase> hostileCases()
{
    // Two table frames. The step is 1/2048, so each value is exact as a float and the tests can
    // compare with equality instead of a tolerance.
    const auto ramp = rampSamples (4096);
    const auto mono = format (3, 1, 32);
    const auto data = floatData (ramp);
    // Cuts the finished file, so the RIFF and chunk sizes written earlier still describe the full
    // length. keep must not exceed the file's size, or resize would add zeros instead.
    auto truncated = [] (Bytes b, size_t keep) {
        b.resize (keep);
        return b;
    };
    // 44 bytes, the offset of the first sample when a plain fmt chunk comes directly before data.
    // Keeping 44 + 3000 * 4 + 2 bytes thus leaves 3000 samples and half of another, which must not
    // be counted.
    const size_t headerBytes = 12 + 8 + 16 + 8;  // RIFF header, fmt chunk, data chunk header

    // The format cases state a block align of their own where the computed one would add a second
    // fault: zero channels would give 0, and so would 4-bit mono, as 1 * 4 / 8 rounds down.
    return {
        // Metadata that claims gigabytes: before the data it hides the data (the walk cannot
        // pass it), after the data it is never reached.
        { "huge smpl size before data", riff ({ mono, withStatedSize (sampler (0, 0), huge), data }), 0 },
        { "huge smpl size after data", riff ({ mono, data, withStatedSize (sampler (0, 0), huge) }), 4096 },
        { "huge smpl loop count", riff ({ mono, sampler (0xffffffffu, 1), data }), 4096 },
        { "huge cue size before data", riff ({ mono, withStatedSize (cuePoints (0, 0), huge), data }), 0 },
        { "huge cue point count", riff ({ mono, cuePoints (0xffffffffu, 1), data }), 4096 },
        { "huge bext size before data", riff ({ mono, withStatedSize (Chunk { "bext", Bytes (602, 0), {} }, huge), data }), 0 },
        { "huge bext size after data", riff ({ mono, data, withStatedSize (Chunk { "bext", Bytes (602, 0), {} }, huge) }), 4096 },
        { "huge LIST size", riff ({ mono, withStatedSize (Chunk { "LIST", Bytes { 'I', 'N', 'F', 'O' }, {} }, huge), data }), 0 },
        // The header promises more than the file holds: only what is there counts.
        { "data cut after 3000 samples", truncated (riff ({ mono, data }), headerBytes + 3000 * 4 + 2), 3000 },
        { "data size promises 4 GB", riff ({ mono, withStatedSize (data, huge) }), 4096 },
        { "data cut below one frame", truncated (riff ({ mono, data }), headerBytes + 1000 * 4), 1000 },
        { "2047 samples", riff ({ mono, floatData (std::vector<float> (ramp.begin(), ramp.begin() + 2047)) }), 2047 },
        { "data before fmt", riff ({ data, mono }), 4096 },
        { "odd-sized chunk before data", riff ({ mono, Chunk { "junk", Bytes (5, 7), {} }, data }), 4096 },
        // Headers that do not describe a frame layout.
        { "zero channels", riff ({ format (3, 0, 32, 4), data }), 0 },
        { "block align 3 for 32-bit mono", riff ({ format (3, 1, 32, 3), data }), 0 },
        { "block align 0", riff ({ format (3, 1, 32, 0), data }), 0 },
        { "block align odd for 16-bit stereo", riff ({ format (1, 2, 16, 5), int16Data (std::vector<std::int16_t> (8192, 100)) }), 0 },
        { "12-bit integers", riff ({ format (1, 1, 12, 2), int16Data (std::vector<std::int16_t> (4096, 100)) }), 0 },
        { "16-bit floats", riff ({ format (3, 1, 16), int16Data (std::vector<std::int16_t> (4096, 100)) }), 0 },
        { "compressed format", riff ({ format (2, 1, 4, 1), data }), 0 },
        { "fmt chunk of 12 bytes", riff ({ Chunk { "fmt ", Bytes (mono.body.begin(), mono.body.begin() + 12), {} }, data }), 0 },
        { "fmt chunk past the end", riff ({ data, withStatedSize (mono, 1000) }), 0 },
        { "extensible fmt of 16 bytes", riff ({ format (0xfffe, 1, 32), data }), 0 },
        { "extensible with an unknown sub-format", riff ({ extensibleFormat (0x55, 1, 32, 4), data }), 0 },
        // An invalid channel mask only labels the channels; the first channel is still read.
        { "extensible with channel mask 0xffffffff", riff ({ extensibleFormat (3, 1, 32, 0xffffffffu), data }), 4096 },
        { "no data chunk", riff ({ mono }), 0 },
        { "no fmt chunk", riff ({ data }), 0 },
        { "not WAVE", [&] { auto b = riff ({ mono, data }); b[8] = 'A'; return b; }(), 0 },
        { "only the RIFF header", truncated (riff ({}), 12), 0 },
        { "empty", Bytes {}, 0 },
    };
}
} // namespace

// The reader on its own, without the loader's demand for a whole frame, so short files of 1000 and
// 2047 samples count as readable here.
TEST (WavTableReader, HostileFilesAreRefusedOrReadAsFarAsTheyHoldSamples)
{
    const auto ramp = rampSamples (4096);
    for (const auto& c : hostileCases())
    {
        SCOPED_TRACE (c.name);
        const auto result = readTable (c.bytes);
        // A reader may refuse by being invalid or by reporting no samples; both become 0 here.
        EXPECT_EQ (result.valid ? result.length : 0, c.expectedLength);
        if (c.expectedLength == 0)
            continue;
        // A failed read leaves samples empty, and the loop below would then compare nothing and
        // pass, so the size is asserted first.
        ASSERT_EQ (result.samples.size(), c.expectedLength);
        for (size_t i = 0; i < result.samples.size(); ++i)
            ASSERT_EQ (result.samples[i], ramp[i]) << "sample " << i;
    }
}

// One reader serves all three requests: asking for one sample too many must fail without spoiling
// the full read that follows, and asking for none succeeds even after the whole data has been
// read.
TEST (WavTableReader, ReadingPastTheDataOrAFailingStreamFails)
{
    const Bytes bytes = riff ({ format (3, 1, 32), floatData (rampSamples (4096)) });
    juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
    WavTableReader reader (stream);
    // Room for the request of 4097, so the refusal is about the file's data and not about the
    // buffer.
    std::vector<float> samples (4097);
    ASSERT_TRUE (reader.isValid());
    EXPECT_FALSE (reader.readFirstChannel (samples.data(), 4097));
    EXPECT_TRUE (reader.readFirstChannel (samples.data(), 4096));
    EXPECT_TRUE (reader.readFirstChannel (samples.data(), 0));
}

// Integer samples become the floats JUCE's WAV reader makes of them, so tables read the same
// as they always have; only the first channel is read.
TEST (WavTableReader, IntegerAndFloatSamplesReadAsJucesReaderReadsThem)
{
    // One sample layout to compare. With extensible set, the tag moves into the sub-format and the
    // header's own tag becomes 0xfffe.
    struct Depth
    {
        std::uint16_t tag, bits;
        bool extensible;
    };
    for (const Depth depth : { Depth { 1, 8, false }, Depth { 1, 16, false }, Depth { 1, 24, false }, Depth { 1, 32, false },
                               Depth { 3, 32, false }, Depth { 1, 24, true }, Depth { 3, 32, true } })
    {
        SCOPED_TRACE (testing::Message() << "tag " << depth.tag << ", " << depth.bits << " bits" << (depth.extensible ? ", extensible" : ""));
        const int bytesPerSample = depth.bits / 8;
        // 2348 frames, deliberately no multiple of 2048: the reader must report the file's length
        // without rounding it to whole table frames.
        const int channels = 2, frames = 2048 + 300;
        Bytes body;
        // Seeded from the layout, so a failure repeats on the next run; 16-bit PCM, for example,
        // uses 16 * 7 + 1 = 113. The extensible layouts get the same data as their plain forms.
        juce::Random random (depth.bits * 7 + depth.tag);
        for (int i = 0; i < frames * channels * bytesPerSample; ++i)
            body.push_back ((std::uint8_t) random.nextInt (256));
        // The extremes of every depth, in the first channel.
        for (int k = 0; k < bytesPerSample; ++k)
        {
            // Frame f of the first channel starts at byte f * channels * bytesPerSample, and the
            // last byte of a sample is the most significant. For 16 bits, frames 0 to 3 become 0,
            // -1, -32768 and 32767. 8-bit WAV samples are unsigned, so there 0x00 and 0xff are the
            // extremes and 0x80 and 0x7f lie around the middle.
            body[(size_t) k] = 0x00;
            body[(size_t) (channels * bytesPerSample + k)] = 0xff;
            body[(size_t) (2 * channels * bytesPerSample + k)] = k == bytesPerSample - 1 ? 0x80 : 0x00;
            body[(size_t) (3 * channels * bytesPerSample + k)] = k == bytesPerSample - 1 ? 0x7f : 0xff;
        }
        if (depth.tag == 3)
            for (int i = 0; i < frames * channels; ++i)
            {
                // Random bytes can form a NaN, which equals nothing, or an infinity, which the
                // reader turns to zero. Float layouts therefore get values between -1 and 1 over
                // all of the body, including the extremes set above.
                const float v = random.nextFloat() * 2.0f - 1.0f;
                std::memcpy (body.data() + (size_t) i * 4, &v, 4);
            }

        // Channel mask 3 is front left plus front right, matching the two channels.
        const Chunk fmt = depth.extensible ? extensibleFormat (depth.tag, (std::uint16_t) channels, depth.bits, 3)
                                           : format (depth.tag, (std::uint16_t) channels, depth.bits);
        const Bytes bytes = riff ({ fmt, Chunk { "data", body, {} } });

        const auto ours = readTable (bytes);
        ASSERT_TRUE (ours.valid);
        ASSERT_EQ (ours.length, (std::uint64_t) frames);

        juce::WavAudioFormat wav;
        // The JUCE reader takes ownership of the stream, and the final true deletes the stream if
        // no reader can be made. The stream still points into bytes, which is declared earlier and
        // so outlives the reader.
        std::unique_ptr<juce::AudioFormatReader> juceReader (
            wav.createReaderFor (new juce::MemoryInputStream (bytes.data(), bytes.size(), false), true));
        ASSERT_NE (juceReader, nullptr);
        juce::AudioBuffer<float> expected (channels, frames);
        ASSERT_TRUE (juceReader->read (&expected, 0, frames, 0, true, true));
        // Equality is exact, so a different integer scale, such as dividing by 32767 instead of
        // 32768, would fail. Channel 1 holds other random data, so mixing or swapping channels
        // would show too.
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ (ours.samples[(size_t) i], expected.getSample (0, i)) << "frame " << i;
    }
}

// Both float widths are covered, since a double can be finite in the file and still have no finite
// float value.
TEST (WavTableReader, SamplesThatAreNotFiniteAsFloatsBecomeZero)
{
    const auto ramp = rampSamples (2048);
    std::vector<float> floats = ramp;
    // The bad values sit at the start, in the middle and at the very end, so a check that skips
    // either edge of a block would be noticed.
    floats[0] = notANumber;
    floats[1] = inf;
    floats[2] = -inf;
    floats[1000] = -notANumber;
    floats[2047] = inf;
    std::vector<float> floatsRead = ramp;
    for (size_t i : { 0, 1, 2, 1000, 2047 })
        floatsRead[i] = 0.0f;

    std::vector<double> doubles (ramp.begin(), ramp.end());
    doubles[0] = std::numeric_limits<double>::quiet_NaN();
    doubles[1] = std::numeric_limits<double>::infinity();
    doubles[2] = -1.0e300;  // finite as a double, not as a float
    // Just above the largest float, about 3.403e38, whereas element 6 is exactly that largest
    // float and must come through unchanged.
    doubles[1000] = 3.5e38;
    doubles[2047] = -std::numeric_limits<double>::infinity();
    doubles[5] = 1.0e-300;  // underflows to zero, which is finite
    doubles[6] = (double) std::numeric_limits<float>::max();
    doubles[7] = 0.1;       // rounds to the nearest float
    std::vector<float> doublesRead = ramp;
    // Element 5 is listed with the others for a different reason: 1.0e-300 is smaller than the
    // smallest float above zero, so plain rounding gives 0.
    for (size_t i : { 0, 1, 2, 1000, 2047, 5 })
        doublesRead[i] = 0.0f;
    doublesRead[6] = std::numeric_limits<float>::max();
    doublesRead[7] = 0.1f;

    const std::pair<Bytes, std::vector<float>> files[] { { riff ({ format (3, 1, 32), floatData (floats) }), floatsRead },
                                                         { riff ({ format (3, 1, 64), doubleData (doubles) }), doublesRead } };
    for (const auto& [bytes, expected] : files)
    {
        const auto result = readTable (bytes);
        ASSERT_TRUE (result.valid);
        ASSERT_EQ (result.samples.size(), 2048u);
        for (size_t i = 0; i < 2048; ++i)
            ASSERT_EQ (result.samples[i], expected[i]) << "sample " << i;
    }
}

// The file really holds 4096 samples, so a length of 3000 can only have come from ds64, not from
// the bytes present or from the data chunk's 0xffffffff.
TEST (WavTableReader, Rf64TakesTheDataSizeFromDs64)
{
    Bytes ds64;
    // The ds64 fields in order: RIFF size (left at 0), data size of 12000 bytes, sample count, and
    // the number of entries in the table of further chunk sizes, here none.
    put64 (ds64, 0);
    put64 (ds64, 3000 * 4);
    put64 (ds64, 3000);
    put32 (ds64, 0);
    const auto ramp = rampSamples (4096);
    const auto result = readTable (riff ({ Chunk { "ds64", ds64, {} }, format (3, 1, 32), withStatedSize (floatData (ramp), 0xffffffffu) }, "RF64"));
    ASSERT_TRUE (result.valid);
    EXPECT_EQ (result.length, 3000u);
}

// Through the product's loader: hostile files in the user's Tables folder are refused with the
// current table kept, or loaded as far as they hold samples, all within a small memory bound.
struct HostileTableFiles : ::testing::Test
{
    TemporaryFolders folders;
    FakePresetDelegate delegate;
    Quessel2DSPKernel kernel;
    // Declared last and so destroyed first, while the delegate and kernel whose addresses it was
    // given still exist.
    std::unique_ptr<Quessel2PresetManager> manager;

    juce::File userTables() const { return folders.userFolder().getChildFile ("Tables"); }

    // Call this after writing the table files; the tests then look them up in kernel.tableEntries.
    // The delegate gets its manager pointer before init, which is handed that delegate.
    void start()
    {
        manager = std::make_unique<Quessel2PresetManager>();
        delegate.manager = manager.get();
        manager->init (&delegate, &kernel, delegate.state);
        // The background category check's first allocation maps a new malloc arena, which would
        // count against whichever load the memory bound is measuring at that moment.
        for (auto& task : manager->pendingTasks)
            task.wait();
        kernel.applyPendingChanges();
    }

    // Entries carry the file name without its extension, so "Good" finds Good.wav. The first match
    // wins, and -1 means there is no such entry.
    int indexOf (const std::string& name) const
    {
        for (size_t i = 0; i < kernel.tableEntries.size(); ++i)
            if (kernel.tableEntries[i]->name == name)
                return (int) i;
        return -1;
    }
};

TEST_F (HostileTableFiles, AreRefusedOrLoadAsFarAsTheyHoldSamples)
{
    ASSERT_TRUE (userTables().createDirectory());
    // "Good" holds 3 frames of 0.25; every refused file must leave it the current table.
    const Bytes good = riff ({ format (3, 1, 32), floatData (std::vector<float> (3 * 2048, 0.25f)) });
    ASSERT_TRUE (userTables().getChildFile ("Good.wav").replaceWithData (good.data(), good.size()));
    const auto cases = hostileCases();
    for (size_t i = 0; i < cases.size(); ++i)
        ASSERT_TRUE (userTables().getChildFile ("case" + juce::String ((int) i) + ".wav").replaceWithData (cases[i].bytes.data(), cases[i].bytes.size()));
    start();

    const auto ramp = rampSamples (4096);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        // Going back to "Good" before each case gives a refusal a known table to keep, whatever
        // the case before it loaded.
        ASSERT_TRUE (manager->loadTable (indexOf ("Good")));
        kernel.applyPendingChanges();

        // Taken after "Good" is in place, so the difference covers the case's load and its
        // application. As the peak only grows, a load that stays under an earlier peak adds 0.
        const auto peakBefore = peakVirtualMemory();
        const bool loaded = manager->loadTable (indexOf ("case" + std::to_string (i)));
        kernel.applyPendingChanges();
        // The table buffer is 2 MB: a load may take a few times that, never gigabytes.
        EXPECT_LT (peakVirtualMemory() - peakBefore, 64 << 20);

        // A table needs one full frame of 2048 samples: 3000 loads, while 2047 is refused although
        // the reader can read it.
        const bool shouldLoad = cases[i].expectedLength >= 2048;
        ASSERT_EQ (loaded, shouldLoad);
        const float* table = kernel.tables.currentSamples();
        if (! shouldLoad)
        {
            EXPECT_EQ (kernel.currentTableEntry.load()->name, "Good");
            EXPECT_EQ (kernel.currentTableIndex.load(), indexOf ("Good"));
            // No hostile case holds more than two frames, so a count of 3 cannot come from one of
            // them.
            EXPECT_EQ (kernel.tables.currentFrameCount(), 3);
            EXPECT_EQ (table[0], 0.25f);
            continue;
        }
        EXPECT_EQ (kernel.tableLength.load(), cases[i].expectedLength);
        // Integer division drops a partial frame: 3000 samples give a tableLength of 3000 but a
        // frame count of 1.
        EXPECT_EQ (kernel.tables.currentFrameCount(), (int) (cases[i].expectedLength / 2048));
        for (std::uint64_t s = 0; s < kernel.tables.currentLength(); ++s)
            ASSERT_EQ (table[s], ramp[s]) << "sample " << s;
    }
}

// Repeats the non-finite check through the loader and kernel. The rest of the frame is 0.5, so a
// replaced sample stands out and a table wiped as a whole would fail.
TEST_F (HostileTableFiles, NonFiniteSamplesLoadAsZero)
{
    ASSERT_TRUE (userTables().createDirectory());
    std::vector<float> samples (2048, 0.5f);
    samples[0] = notANumber;
    samples[100] = inf;
    samples[2047] = -inf;
    const Bytes bytes = riff ({ format (3, 1, 32), floatData (samples) });
    ASSERT_TRUE (userTables().getChildFile ("Bad.wav").replaceWithData (bytes.data(), bytes.size()));
    start();

    ASSERT_TRUE (manager->loadTable (indexOf ("Bad")));
    kernel.applyPendingChanges();
    const float* table = kernel.tables.currentSamples();
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_EQ (table[i], (i == 0 || i == 100 || i == 2047) ? 0.0f : 0.5f) << i;
}

TEST_F (HostileTableFiles, OnlyRegularFilesAreOpened)
{
    ASSERT_TRUE (userTables().createDirectory());
    const Bytes good = riff ({ format (3, 1, 32), floatData (std::vector<float> (2048, 0.25f)) });
    ASSERT_TRUE (userTables().getChildFile ("Good.wav").replaceWithData (good.data(), good.size()));
    // A named pipe would block the open until someone writes; a device never ends.
    ASSERT_EQ (::mkfifo (userTables().getChildFile ("Pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    // Creates Zero.wav as a link to the device, so the name looks like any other table while the
    // target is no regular file.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (userTables().getChildFile ("Zero.wav"), true));
    start();

    ASSERT_TRUE (manager->loadTable (indexOf ("Good")));
    for (const char* name : { "Pipe", "Zero" })
    {
        // Both entries must be listed first; otherwise indexOf would give -1 and the refusal below
        // would say nothing about how the pipe or device is handled.
        ASSERT_GE (indexOf (name), 0) << name;
        EXPECT_FALSE (manager->loadTable (indexOf (name))) << name;
        EXPECT_EQ (kernel.currentTableEntry.load()->name, "Good") << name;
    }
}
