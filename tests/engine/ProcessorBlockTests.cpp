/*
 * Checks how the processor cuts a host block into kernel calls, and how transport and MIDI travel
 * between host and kernel. A test queues events with note(), calls run(), which hands over a
 * silent stereo buffer, and reads what the recording kernel logged. The block replaces the
 * contents of midi with the kernel's output, so events have to be queued again before each run.
 * The logs keep growing until a test clears them.
 */
#include "ProcessorTestSupport.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
struct BlockRoad : ::testing::Test
{
    // Declared first, so that it is in place before the processor is built and is destroyed after
    // it.
    TemporaryHome home;
    NoteProcessor processor;
    // Refers to the kernel the processor owns. Members are initialised in the order of their
    // declaration, so this has to stay below processor.
    RecordingKernel& kernel = processor.recorder();
    juce::MidiBuffer midi;

    void SetUp() override { processor.prepareToPlay (44100, 512); }

    void run (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    void note (int position, int status = 0x90, int data1 = 60, int data2 = 100)
    {
        const std::uint8_t bytes[3] = { (std::uint8_t) status, (std::uint8_t) data1, (std::uint8_t) data2 };
        midi.addEvent (bytes, 3, position);
    }

    struct Segment
    {
        std::int64_t numSamples, startSample;
        // A running total of the messages the kernel has received, not the number belonging to
        // this segment.
        size_t eventsBefore;
        bool operator== (const Segment&) const = default;
    };
    std::vector<Segment> segments() const
    {
        std::vector<Segment> result;
        for (const auto& call : kernel.calls)
            result.push_back ({ call.numSamples, call.startSample, call.eventsBefore });
        return result;
    }
};
} // namespace

TEST_F (BlockRoad, CutsBlocksIntoSegmentsAtNoteEvents)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> events; // position, status
        std::vector<Segment> expected;
    };
    // Only note-ons and note-offs cut. A note at 0 makes no empty segment, and two at 100 make one
    // cut with both delivered before it: { 412, 100, 3 }. The controller at 50 does not cut and is
    // handed over ahead of the segment that contains it, hence the count of 1 from sample 0. An
    // event at 600 is pulled back to the last sample, 511, which leaves a segment of one sample.
    const std::vector<Case> cases {
        { "no MIDI", {}, { { 512, 0, 0 } } },
        { "notes at 0, 100, 100", { { 0, 0x90 }, { 100, 0x90 }, { 100, 0x91 } }, { { 100, 0, 1 }, { 412, 100, 3 } } },
        { "controller at 50, note at 200", { { 50, 0xB0 }, { 200, 0x90 } }, { { 200, 0, 1 }, { 312, 200, 2 } } },
        { "note-off and velocity-0 note-on", { { 10, 0x80 }, { 20, 0x90 } }, { { 10, 0, 0 }, { 10, 10, 1 }, { 492, 20, 2 } } },
        { "event beyond the block", { { 600, 0x90 } }, { { 511, 0, 0 }, { 1, 511, 1 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both logs are emptied, since the expected event counts start from 0 in each case.
        kernel.calls.clear();
        kernel.events.clear();
        midi.clear();
        for (const auto& [position, status] : c.events)
            note (position, status, 60, status == 0x90 && position == 20 ? 0 : 100);
        run (512);
        EXPECT_EQ (segments(), c.expected);
        EXPECT_TRUE (midi.isEmpty()) << "the host's events are replaced by the (empty) output";
    }
}

TEST_F (BlockRoad, MessagesCarryTheirPositionAndTheTimeSinceConstruction)
{
    // The counter is in milliseconds, so the factor of ten gives tenths of a millisecond, the unit
    // of the event times. Readings before and after the block enclose the moment at which the
    // processor takes its own.
    const double before = juce::Time::getMillisecondCounterHiRes() * 10.0 - processor.midiClockBase;
    note (0);
    note (300, 0x80);
    run (512);
    const double after = juce::Time::getMillisecondCounterHiRes() * 10.0 - processor.midiClockBase;

    ASSERT_EQ (kernel.events.size(), 2u);
    EXPECT_EQ (kernel.events[0].samplePosition, 0);
    EXPECT_EQ (kernel.events[1].samplePosition, 300);
    for (const auto& event : kernel.events)
    {
        // The event's time includes its sample position; taking that away leaves the clock part,
        // the same for both events. The bounds leave room for rounding to a whole number: a
        // reading of 1234.7 before the block allows 1233 and up.
        const double elapsed = (double) (event.time - event.samplePosition);
        EXPECT_GE (elapsed, std::floor (before) - 1.0);
        EXPECT_LE (elapsed, after + 1.0);
    }
    // The note reached the kernel's note state.
    EXPECT_TRUE (kernel.notes.records.empty());
    EXPECT_EQ (kernel.notes.lastNote, 60);
}

TEST_F (BlockRoad, LongBlocksGoInPiecesWithTheTransportMovedOn)
{
    TestPlayHead playHead;
    juce::AudioPlayHead::PositionInfo position;
    position.setBpm (120.0);
    position.setTimeInSamples (1000);
    position.setPpqPosition (2.0);
    position.setIsPlaying (true);
    playHead.position = position;
    processor.setPlayHead (&playHead);

    note (5000);
    run (10000);

    // Pieces of maximumBlockSize from the block's start; the piece holding the note is split
    // there, both parts with the piece's transport.
    constexpr int most = DSPKernel::maximumBlockSize;
    static_assert (10000 > 3 * most && 5000 % most != 0, "several pieces, the note inside one");
    struct Expected
    {
        std::int64_t numSamples, startSample, pieceStart;
    };
    std::vector<Expected> expected;
    for (int start = 0; start < 10000; start += most)
    {
        const int length = std::min (most, 10000 - start);
        // A note exactly on a piece's start would not cut it. The assertion above rules that out,
        // so exactly one piece is expected in two parts.
        if (5000 > start && 5000 < start + length)
        {
            expected.push_back ({ 5000 - start, 0, start });
            expected.push_back ({ start + length - 5000, 5000 - start, start });
        }
        else
        {
            expected.push_back ({ length, 0, start });
        }
    }
    ASSERT_EQ (kernel.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (kernel.calls[i].numSamples, expected[i].numSamples) << i;
        EXPECT_EQ (kernel.calls[i].startSample, expected[i].startSample) << i;
        EXPECT_EQ (kernel.calls[i].timeInSamples, 1000 + expected[i].pieceStart) << i;
        // 120 beats a minute is 2 a second, so a piece starting 22050 samples in would stand one
        // beat further on, at 3.0.
        EXPECT_NEAR (kernel.calls[i].ppqPosition, 2.0 + (double) expected[i].pieceStart / 44100.0 * 2.0, 1e-9) << i;
    }
    ASSERT_EQ (kernel.events.size(), 1u);
    // The kernel gets the position counted from the start of the piece, not of the host's block.
    EXPECT_EQ (kernel.events[0].samplePosition, 5000 % most);

    // An empty block does nothing at all.
    kernel.calls.clear();
    // A new tempo is on offer, so the transport still being at 120 shows that the play head was
    // not even read.
    position.setBpm (90.0);
    playHead.position = position;
    run (0);
    EXPECT_TRUE (kernel.calls.empty());
    EXPECT_EQ (kernel.transport.bpm, 120.0);
    // The play head is local to the test while the processor belongs to the fixture, so it is
    // detached before it goes out of scope.
    processor.setPlayHead (nullptr);
}

TEST_F (BlockRoad, TheTransportKeepsWhatTheHostDoesNotReport)
{
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    // The play head has no position to give yet, so the transport keeps its starting values.
    run (64);
    EXPECT_EQ (kernel.transport.bpm, 120.0);
    EXPECT_EQ (kernel.transport.numerator, 4.0);
    EXPECT_EQ (kernel.transport.denominator, 4);
    EXPECT_EQ (kernel.transport.ppqPosition, 0.0);
    EXPECT_FALSE (kernel.transport.isPlaying);

    juce::AudioPlayHead::PositionInfo position;
    // No time signature is set here: the numerator must stay at 4 while tempo, play state and loop
    // take the new values.
    position.setBpm (90.0);
    position.setIsPlaying (true);
    position.setLoopPoints (juce::AudioPlayHead::LoopPoints { 4.0, 8.0 });
    playHead.position = position;
    run (64);
    EXPECT_EQ (kernel.transport.bpm, 90.0);
    EXPECT_EQ (kernel.transport.numerator, 4.0);
    EXPECT_TRUE (kernel.transport.isPlaying);
    EXPECT_EQ (kernel.transport.loopEnd, 8.0);

    position.setIsPlaying (false);
    playHead.position = position;
    run (64);
    EXPECT_FALSE (kernel.transport.isPlaying);
    processor.setPlayHead (nullptr);
}

TEST_F (BlockRoad, KernelOutputReachesTheHostAtItsPosition)
{
    // Queued straight into the kernel's output, as if the kernel had produced it. The input note
    // below cuts the block at 5, yet the event must come out at 17, counted from the start of the
    // block.
    kernel.midiOutput.push_back (MidiKernel::packMidiOutput (0x90, 64, 99, 17));
    kernel.midiOutput.push_back (MidiKernel::packMidiOutput (0xF0, 0, 0, 3)); // not a 2- or 3-byte message
    note (5);
    run (128);

    EXPECT_TRUE (kernel.midiOutput.empty());
    // The host's note has been replaced and the 0xF0 entry dropped, so one event is left.
    ASSERT_EQ (midi.getNumEvents(), 1);
    const auto event = *midi.begin();
    EXPECT_EQ (event.samplePosition, 17);
    EXPECT_EQ (event.getMessage().getNoteNumber(), 64);
    EXPECT_EQ (event.getMessage().getVelocity(), 99);
}
