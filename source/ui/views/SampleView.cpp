#include "ui/views/SampleView.h"

#include "presets/WavTableReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include <ogg/ogg.h>

namespace
{
// A WAV reader over WavTableReader: sizes are checked against the stream before use and
// nothing is allocated from a size the file states.
class CheckedWavReader : public juce::AudioFormatReader
{
public:
    CheckedWavReader (std::unique_ptr<juce::InputStream> source, std::unique_ptr<WavTableReader> parsed)
        : juce::AudioFormatReader (nullptr, "WAV file"), stream (std::move (source)), wav (std::move (parsed))
    {
        sampleRate = wav->getSampleRate();
        bitsPerSample = (unsigned int) wav->getBitsPerSample();
        lengthInSamples = (juce::int64) wav->getLengthInSamples();
        numChannels = (unsigned int) wav->getNumChannels();
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile, int numSamples) override
    {
        // Frames outside the file read as silence.
        float* channels[maximumSampleChannels] = {};
        const int used = std::min (numDestChannels, maximumSampleChannels);
        for (int c = 0; c < numDestChannels; ++c)
            if (destSamples[c] != nullptr)
            {
                auto* floats = reinterpret_cast<float*> (destSamples[c]) + startOffsetInDestBuffer;
                juce::FloatVectorOperations::clear (floats, numSamples);
                if (c < used)
                    channels[c] = floats;
            }
        const auto first = std::max<juce::int64> (startSampleInFile, 0);
        const auto last = std::min<juce::int64> (startSampleInFile + numSamples, lengthInSamples);
        if (last <= first)
            return true;
        const auto skip = (int) (first - startSampleInFile);
        float* shifted[maximumSampleChannels] = {};
        for (int c = 0; c < used; ++c)
            shifted[c] = channels[c] != nullptr ? channels[c] + skip : nullptr;
        return wav->readFrames (shifted, used, (std::uint64_t) first, (std::uint64_t) (last - first));
    }

private:
    std::unique_ptr<juce::InputStream> stream;
    std::unique_ptr<WavTableReader> wav;
};

// A plain MD5, fed incrementally: FLAC's stream header carries the MD5 of the decoded audio,
// the one way to tell a cut-off or damaged FLAC file from a whole one (JUCE's reader silently
// pads what it cannot decode with zeros).
class Md5
{
public:
    Md5()
    {
        for (int i = 0; i < 64; ++i)
            k[i] = (std::uint32_t) (std::fabs (std::sin ((double) (i + 1))) * 4294967296.0);
    }

    void add (const std::uint8_t* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
        {
            block[filled++] = data[i];
            ++length;
            if (filled == 64)
            {
                transform();
                filled = 0;
            }
        }
    }

    std::array<std::uint8_t, 16> finish()
    {
        const std::uint64_t bits = length * 8;
        const std::uint8_t one = 0x80, zero = 0;
        add (&one, 1);
        while (filled != 56)
            add (&zero, 1);
        for (int i = 0; i < 8; ++i)
        {
            const auto byte = (std::uint8_t) (bits >> (8 * i));
            add (&byte, 1);
        }
        std::array<std::uint8_t, 16> digest {};
        for (int i = 0; i < 16; ++i)
            digest[(std::size_t) i] = (std::uint8_t) (state[i / 4] >> (8 * (i % 4)));
        return digest;
    }

private:
    static std::uint32_t rotate (std::uint32_t x, int c) noexcept { return (x << c) | (x >> (32 - c)); }

    void transform()
    {
        static constexpr int shifts[4][4] = { { 7, 12, 17, 22 }, { 5, 9, 14, 20 }, { 4, 11, 16, 23 }, { 6, 10, 15, 21 } };
        std::uint32_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = (std::uint32_t) block[i * 4] | ((std::uint32_t) block[i * 4 + 1] << 8) | ((std::uint32_t) block[i * 4 + 2] << 16) | ((std::uint32_t) block[i * 4 + 3] << 24);
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        for (int i = 0; i < 64; ++i)
        {
            std::uint32_t f;
            int g;
            if (i < 16) { f = (b & c) | (~b & d); g = i; }
            else if (i < 32) { f = (d & b) | (~d & c); g = (5 * i + 1) % 16; }
            else if (i < 48) { f = b ^ c ^ d; g = (3 * i + 5) % 16; }
            else { f = c ^ (b | ~d); g = (7 * i) % 16; }
            const std::uint32_t rotated = rotate (a + f + k[i] + m[g], shifts[i / 16][i % 4]);
            a = d;
            d = c;
            c = b;
            b = b + rotated;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
    }

    std::uint32_t k[64];
    std::uint32_t state[4] { 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476 };
    std::uint8_t block[64] {};
    std::size_t filled = 0;
    std::uint64_t length = 0;
};

// The MD5 a FLAC stream header states (all zero when the encoder left it out), or nothing when
// the stream does not start with a FLAC stream header.
std::optional<std::array<std::uint8_t, 16>> flacChecksum (juce::InputStream& in)
{
    std::uint8_t header[42] = {};
    const auto start = in.getPosition();
    const bool read = in.read (header, 42) == 42;
    in.setPosition (start);
    if (! read || std::memcmp (header, "fLaC", 4) != 0 || (header[4] & 0x7f) != 0)
        return std::nullopt;
    std::array<std::uint8_t, 16> digest {};
    std::memcpy (digest.data(), header + 26, 16);
    return digest;
}

// Decodes the whole stream as FLAC's checksum sees it: interleaved, little-endian, at the
// stream's own depth.
bool decodesToChecksum (juce::AudioFormatReader& reader, const std::array<std::uint8_t, 16>& expected)
{
    const int bits = (int) reader.bitsPerSample;
    if (bits < 4 || bits > 32)
        return false;
    const int bytes = (bits + 7) / 8;
    const int channels = (int) reader.numChannels;
    constexpr int chunk = 8192;
    juce::HeapBlock<int> storage ((std::size_t) channels * chunk);
    std::vector<int*> pointers ((std::size_t) channels);
    for (int c = 0; c < channels; ++c)
        pointers[(std::size_t) c] = storage.get() + (std::size_t) c * chunk;
    std::vector<std::uint8_t> pcm ((std::size_t) (chunk * channels * bytes));
    Md5 md5;
    for (juce::int64 done = 0; done < reader.lengthInSamples;)
    {
        const int n = (int) std::min<juce::int64> (chunk, reader.lengthInSamples - done);
        if (! reader.read (pointers.data(), channels, done, n, false))
            return false;
        std::size_t at = 0;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
            {
                // JUCE leaves integer samples left-justified in 32 bits.
                const auto value = (std::uint32_t) (pointers[(std::size_t) c][i] >> (32 - bits));
                for (int b = 0; b < bytes; ++b)
                    pcm[at++] = (std::uint8_t) (value >> (8 * b));
            }
        md5.add (pcm.data(), at);
        done += n;
    }
    return md5.finish() == expected;
}

bool looksLikeWav (juce::InputStream& in)
{
    char magic[12] = {};
    const auto start = in.getPosition();
    const bool read = in.read (magic, 12) == 12;
    in.setPosition (start);
    return read && (std::memcmp (magic, "RIFF", 4) == 0 || std::memcmp (magic, "RF64", 4) == 0) && std::memcmp (magic + 8, "WAVE", 4) == 0;
}

// AIFF and AIFC files are walked before JUCE's reader sees them: it takes the frame count from
// the header and reads whatever the file lacks as silence, reads from an unset position when
// there is no SSND chunk, and allocates what an INST chunk's header states. A file passes when
// every chunk lies inside the stream, it holds one COMM and one SSND chunk, its depth is one
// JUCE decodes (8, 16, 24 or 32 bits; others leave the output unwritten), and the sound data
// COMM promises is all there.
bool aiffSoundDataIsWhole (juce::InputStream& in)
{
    // Real files hold a handful of chunks; a file of empty ones would cost a read per 8 bytes.
    constexpr int largestChunkCount = 4096;
    const auto total = in.getTotalLength();
    std::uint8_t header[12];
    if (total < 12 || ! in.setPosition (0) || in.read (header, 12) != 12 || std::memcmp (header, "FORM", 4) != 0
        || (std::memcmp (header + 8, "AIFF", 4) != 0 && std::memcmp (header + 8, "AIFC", 4) != 0))
        return false;

    // JUCE reads every chunk that starts before the end the FORM header states; each must lie
    // in the stream (a FORM size past the end alone is left to the sound data check).
    const auto end = (std::uint64_t) total;
    const auto walkEnd = std::min<std::uint64_t> (end, 8 + (std::uint64_t) juce::ByteOrder::bigEndianInt (header + 4));
    std::uint8_t common[18] = {};
    std::uint64_t soundStart = 0, soundEnd = 0;
    int commonChunks = 0, soundChunks = 0;
    std::uint64_t position = 12;
    for (int chunk = 0; position < walkEnd; ++chunk)
    {
        std::uint8_t chunkHeader[8];
        if (chunk == largestChunkCount || ! in.setPosition ((juce::int64) position) || in.read (chunkHeader, 8) != 8)
            return false;
        const std::uint64_t body = position + 8, size = juce::ByteOrder::bigEndianInt (chunkHeader + 4);
        if (size > end - body)
            return false;
        if (std::memcmp (chunkHeader, "COMM", 4) == 0)
        {
            if (size < 18 || in.read (common, 18) != 18)
                return false;
            ++commonChunks;
        }
        else if (std::memcmp (chunkHeader, "SSND", 4) == 0)
        {
            std::uint8_t offset[4];
            if (size < 8 || in.read (offset, 4) != 4)
                return false;
            soundStart = body + 8 + juce::ByteOrder::bigEndianInt (offset);
            soundEnd = body + size;
            ++soundChunks;
        }
        else if (std::memcmp (chunkHeader, "FVER", 4) == 0)
        {
            // JUCE stops walking at an unknown version, before any SSND chunk that follows.
            std::uint8_t version[4];
            if (size < 4 || in.read (version, 4) != 4)
                return false;
            const auto v = juce::ByteOrder::bigEndianInt (version);
            if (v != 0 && v != 0xa2805140u)
                return false;
        }
        position = body + size + (size & 1u);
    }
    if (commonChunks != 1 || soundChunks != 1)
        return false;

    const std::uint64_t channels = juce::ByteOrder::bigEndianShort (common);
    const std::uint64_t frames = juce::ByteOrder::bigEndianInt (common + 2);
    const int bits = juce::ByteOrder::bigEndianShort (common + 6);
    if (channels == 0 || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return false;
    return soundStart + frames * channels * (std::uint64_t) (bits / 8) <= soundEnd;
}

// True when the page's stored CRC is the one libogg computes over it.
bool oggPageChecksumMatches (std::uint8_t* page, long headerSize, long bodySize)
{
    std::uint8_t stored[4];
    std::memcpy (stored, page + 22, 4);
    ogg_page computed { page, headerSize, page + headerSize, bodySize };
    ogg_page_checksum_set (&computed); // writes the CRC into the header
    const bool matches = std::memcmp (stored, page + 22, 4) == 0;
    std::memcpy (page + 22, stored, 4);
    return matches;
}

// JUCE's Ogg Vorbis reader takes a cut file for a shorter whole one: the length comes from the
// last complete page it finds. A whole stream ends exactly with a complete page (27-byte header,
// segment table, body) that carries the end-of-stream flag, and that page starts within the
// largest page size of the end, so only that tail is searched.
bool oggEndsWithItsLastPage (juce::InputStream& in)
{
    constexpr juce::int64 largestPage = 27 + 255 + 255 * 255;
    constexpr juce::int64 smallestPage = 27;
    const auto total = in.getTotalLength();
    const auto tailSize = std::min (total, largestPage);
    if (tailSize < smallestPage || ! in.setPosition (total - tailSize))
        return false;
    std::vector<std::uint8_t> tail ((std::size_t) tailSize);
    if (in.read (tail.data(), (int) tailSize) != (int) tailSize)
        return false;

    for (auto at = tailSize - smallestPage; at >= 0; --at)
    {
        auto* page = tail.data() + at;
        if (std::memcmp (page, "OggS", 4) != 0 || page[4] != 0)
            continue;
        const int segments = page[26];
        const juce::int64 headerSize = smallestPage + segments;
        if (at + headerSize > tailSize)
            continue;
        juce::int64 bodySize = 0;
        for (int i = 0; i < segments; ++i)
            bodySize += page[smallestPage + i];
        if (at + headerSize + bodySize == tailSize && oggPageChecksumMatches (page, (long) headerSize, (long) bodySize))
            return (page[5] & 0x04) != 0;
    }
    return false;
}

// Whether the stream can go to the format's reader: JUCE's AIFF and Ogg Vorbis readers do not
// tell a cut-off file from a whole one, so their files are checked here first.
bool wholeAsFarAsTheFormatTells (juce::AudioFormat& format, juce::InputStream& in)
{
    const auto start = in.getPosition();
    bool whole = true;
    if (dynamic_cast<juce::AiffAudioFormat*> (&format) != nullptr)
        whole = aiffSoundDataIsWhole (in);
    else if (dynamic_cast<juce::OggVorbisAudioFormat*> (&format) != nullptr)
        whole = oggEndsWithItsLastPage (in);
    in.setPosition (start);
    return whole;
}

bool plausible (const juce::AudioFormatReader& reader)
{
    if (reader.lengthInSamples <= 0 || reader.numChannels < 1 || reader.numChannels > (unsigned int) maximumSampleChannels)
        return false;
    if (! (reader.sampleRate >= 1000.0 && reader.sampleRate <= 1536000.0))
        return false;
    const auto bytes = (double) reader.lengthInSamples * (double) reader.numChannels * sizeof (float);
    return bytes <= (double) maximumSampleBytes;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openSampleStream (juce::AudioFormatManager& manager, std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr || stream->getTotalLength() <= 0)
        return nullptr;

    if (looksLikeWav (*stream))
    {
        auto parsed = std::make_unique<WavTableReader> (*stream);
        if (! parsed->isValid() || parsed->isTruncated())
            return nullptr;
        auto reader = std::make_unique<CheckedWavReader> (std::move (stream), std::move (parsed));
        return plausible (*reader) ? std::move (reader) : nullptr;
    }

    const auto checksum = flacChecksum (*stream);

    // Every other registered format except WAV, whose JUCE reader is not used on users' files.
    for (int i = 0; i < manager.getNumKnownFormats(); ++i)
    {
        auto* format = manager.getKnownFormat (i);
        if (dynamic_cast<juce::WavAudioFormat*> (format) != nullptr)
            continue;
        stream->setPosition (0);
        if (! wholeAsFarAsTheFormatTells (*format, *stream))
            continue;
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.get(), false));
        if (reader != nullptr)
        {
            stream.release(); // now owned by the reader
            if (! plausible (*reader))
                return nullptr;
            if (checksum.has_value() && *checksum != std::array<std::uint8_t, 16> {} && ! decodesToChecksum (*reader, *checksum))
                return nullptr;
            return reader;
        }
    }
    return nullptr;
}

std::unique_ptr<juce::AudioFormatReader> openSampleFile (juce::AudioFormatManager& manager, const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() <= 0)
        return nullptr;
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        return nullptr;
    return openSampleStream (manager, std::move (stream));
}

void ZoomAndPanView::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;
    gestureRunning = true;
    zoomAndPanStarted();
    setMouseCursor (juce::MouseCursor::NoCursor);
    auto screen = e.source.getScreenPosition();
    const float scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    if (scale != 1.0f)
        screen /= scale;
    pressScreenPosition = screen;
    const float w = (float) std::max (getWidth(), 1), h = (float) std::max (getHeight(), 1);
    pressPosition = currentPosition = { (float) e.x / w, (float) e.y / h };
    if (content != nullptr)
    {
        contentOffset = (float) content->getX() / w;
        contentZoom = (float) content->getWidth() / w;
        contentZoom = juce::jlimit (1.0f, maximumZoom, contentZoom);
    }
    layoutContent();
}

void ZoomAndPanView::mouseDrag (const juce::MouseEvent& e)
{
    if (! gestureRunning || ! e.mods.isLeftButtonDown())
        return;
    const float w = (float) std::max (getWidth(), 1), h = (float) std::max (getHeight(), 1);
    currentPosition = { (float) e.x / w, (float) e.y / h };
    layoutContent();
}

void ZoomAndPanView::mouseUp (const juce::MouseEvent& e)
{
    if (! gestureRunning)
        return;
    gestureRunning = false;
    zoomAndPanEnded();
    auto& desktop = juce::Desktop::getInstance();
    // Without a display there is no pointer to move (and JUCE would dereference a null display).
    if (desktop.getDisplays().getPrimaryDisplay() != nullptr)
    {
        auto x = e.source.getScreenPosition().x;
        const float scale = desktop.getGlobalScaleFactor();
        if (scale != 1.0f)
            x /= scale;
        juce::Desktop::setMousePosition (juce::Point<float> (x, pressScreenPosition.y).roundToInt());
    }
    // The move cursor rather than JUCE's dragging hand: on Linux the hand is decoded from GIF
    // data by a loader that indexes out of bounds.
    setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
}

void ZoomAndPanView::resized()
{
    layoutContent();
}

void ZoomAndPanView::layoutContent()
{
    const float S = contentOffset, Z = contentZoom;
    const float W = (float) getWidth(), H = (float) getHeight();
    float d = (pressPosition.y - currentPosition.y) * Z * zoomSensitivity;
    d = std::max (Z - maximumZoom, d);
    d = std::min (Z - 1.0f, d);
    const float newZoom = Z - d;
    const float anchor = (pressPosition.x - S) / Z;
    float t = std::min (-S, (currentPosition.x - pressPosition.x) + anchor * d);
    t = std::max (1.0f - newZoom - S, t);
    const float newOffset = S + t;
    pressPosition = currentPosition;
    contentOffset = newOffset;
    contentZoom = newZoom;
    if (content != nullptr)
        content->setBounds ((int) (W * newOffset), 0, (int) (W * newZoom), (int) H);
    visibleRangeChanged (-newOffset / newZoom, (1.0f - newOffset) / newZoom, anchor);
}

SampleView::SampleView (SampleControlViewDelegate* delegate)
{
    formatManager.registerBasicFormats();
    window = std::make_unique<SampleWindow> (delegate);
    content = window.get();
    addAndMakeVisible (*window);
    // The move cursor rather than JUCE's dragging hand: on Linux the hand is decoded from GIF
    // data by a loader that indexes out of bounds.
    setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
}

void SampleView::paint (juce::Graphics& g)
{
    if (dragHover)
        g.fillAll (juce::Colour (Palette::text).withAlpha ((juce::uint8) 0x0d));
}

void SampleView::zoomAndPanStarted()
{
    window->controlView->showAnchor = true;
    window->controlView->repaint();
}

void SampleView::zoomAndPanEnded()
{
    window->controlView->showAnchor = false;
    window->controlView->repaint();
}

void SampleView::visibleRangeChanged (float start, float end, float anchor)
{
    for (auto& waveform : window->waveforms)
    {
        waveform->visibleStart = start;
        waveform->visibleEnd = end;
        waveform->computeMinMax();
        waveform->repaintPending = true;
        waveform->pathDirty = true;
    }
    window->controlView->anchorPosition = anchor;
    window->controlView->repaint();
}

void SampleView::setReverse (bool shouldReverse)
{
    for (auto& waveform : window->waveforms)
    {
        waveform->reverse = shouldReverse;
        waveform->computeMinMax();
        waveform->repaintPending = true;
        waveform->pathDirty = true;
    }
}

void SampleView::setSampleStart (float position)
{
    auto& c = *window->controlView;
    c.cursors[0]->position = position;
    c.resized();
    for (auto& waveform : window->waveforms)
    {
        waveform->sampleStart = position;
        waveform->repaintPending = true;
    }
}

void SampleView::setSampleEnd (float position)
{
    auto& c = *window->controlView;
    c.cursors[1]->position = position;
    c.resized();
    c.repaint();
    for (auto& waveform : window->waveforms)
    {
        waveform->sampleEnd = position;
        waveform->repaintPending = true;
    }
}

void SampleView::setMarker (float position)
{
    auto& c = *window->controlView;
    c.cursors[2]->position = position;
    c.resized();
    c.repaint();
}

bool SampleView::loadFile (const juce::File& file)
{
    auto reader = openSampleFile (formatManager, file);
    if (reader == nullptr || loader == nullptr)
        return false;
    loader->loadSample (reader.release());
    return true;
}

bool SampleView::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (loader == nullptr || files.isEmpty())
        return false;
    // JUCE asks again on every move of a drag; opening may decode a whole file, so one answer
    // per drag is kept.
    if (files[0] == queriedFile && dragHover)
        return queriedAnswer;
    queriedFile = files[0];
    queriedAnswer = loader->canLoad (openSampleFile (formatManager, juce::File (files[0])).release());
    return queriedAnswer;
}

void SampleView::fileDragEnter (const juce::StringArray&, int, int)
{
    dragHover = true;
    repaint();
}

void SampleView::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    queriedFile.clear();
    repaint();
}

void SampleView::filesDropped (const juce::StringArray& files, int, int)
{
    if (! files.isEmpty())
        loadFile (juce::File (files[0]));
    dragHover = false;
    queriedFile.clear();
    repaint();
}
