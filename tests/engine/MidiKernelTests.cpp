/*
 * Feeds raw MIDI messages to a bare kernel and checks the note, controller and pitch-bend state
 * they leave behind. Each test builds its own kernel, pushes messages through send() and then
 * reads the kernel's public fields or the list of hook names that were recorded. Audio processing
 * runs only in the last test, so the state seen in the others comes from construction, direct
 * assignment and the message handler. The same recorder wraps two different bases, which lets one
 * test show that the effect base takes no notes.
 */
#include "engine/FilterDSPKernel.h"
#include "engine/MidiKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// A note-accepting kernel that records its hooks.
template <typename Base>
struct HookKernel : Base
{
    void reset() override {}
    void parameterChanged (int, float) override {}
    void noteStarted (std::int64_t) override { hooks.push_back ("noteStarted"); }
    void noteStopped (std::int64_t) override { hooks.push_back ("noteStopped"); }
    void velocityChanged() override { hooks.push_back ("velocity"); }
    void controller75Changed() override { hooks.push_back ("controller75"); }
    void slideChanged() override { hooks.push_back ("slide"); }
    void controller114Changed() override { hooks.push_back ("controller114"); }

    void send (std::uint8_t a, std::uint8_t b, std::uint8_t c)
    {
        const std::uint8_t bytes[3] = { a, b, c };
        // The base is a template parameter, so an inherited member is found only through this->.
        // Time and sample position are both 0, as these tests look at state and not at timing.
        this->handleMidiMessage (bytes, 0, 0);
    }

    std::vector<std::string> hooks;
};

using NoteKernel = HookKernel<MidiKernel>;
using EffectKernel = HookKernel<FilterDSPKernel>;
} // namespace

TEST (MidiKernel, StartsWithEveryControllerAtRest)
{
    NoteKernel kernel;
    EXPECT_EQ (kernel.pitchBend, 0.0f);
    EXPECT_EQ (kernel.modWheel, 0.0f);
    EXPECT_EQ (kernel.controller113, 0.0f);
    EXPECT_EQ (kernel.controller114, 0.0f);
    EXPECT_FALSE (kernel.relativeSlide);
    for (int c = 0; c < 16; ++c)
    {
        EXPECT_EQ (kernel.slide[(size_t) c], 0.0f);
        EXPECT_EQ (kernel.controller75[(size_t) c], 0.0f);
        EXPECT_EQ (kernel.slideAtNoteStart[(size_t) c], 0.0f);
        EXPECT_EQ (kernel.lastSlide[(size_t) c], 0.0f);
    }
}

TEST (MidiKernel, AnEffectKernelIgnoresNotes)
{
    EffectKernel kernel;
    // A note-on and a controller that the note kernel reports through a hook: here neither may
    // leave a record, a hook call or the dirty flag.
    kernel.send (0x90, 60, 100);
    kernel.send (0xB0, 114, 127);
    EXPECT_TRUE (kernel.notes.records.empty());
    EXPECT_TRUE (kernel.hooks.empty());
    EXPECT_FALSE (kernel.notesDirty);
}

TEST (MidiKernel, KeepsHeldNotesWithTheSustainPedal)
{
    NoteKernel kernel;
    kernel.send (0x90, 60, 100);
    // A second note-on for a key already held updates its record: the count stays 1 and the
    // velocity goes from 100 to 90.
    kernel.send (0x90, 60, 90);
    ASSERT_EQ (kernel.notes.records.size(), 1u);
    EXPECT_EQ (kernel.notes.records[0].velocity, 90);
    EXPECT_TRUE (kernel.notes.heldKeys.test (60));
    EXPECT_TRUE (kernel.notesDirty);

    kernel.send (0xB0, 64, 127);
    // With the pedal down the note-off only marks the record as released. The record goes when the
    // pedal comes up below.
    kernel.send (0x80, 60, 0);
    ASSERT_EQ (kernel.notes.records.size(), 1u);
    EXPECT_TRUE (kernel.notes.records[0].released);

    kernel.send (0xB0, 64, 0);
    EXPECT_TRUE (kernel.notes.records.empty());
    EXPECT_FALSE (kernel.notes.heldKeys.test (60));
    // The last note is kept after its record has gone.
    EXPECT_EQ (kernel.notes.lastNote, 60);

    // A note-on with velocity 0 is a note-off.
    kernel.send (0x92, 64, 100);
    kernel.send (0x92, 64, 0);
    EXPECT_TRUE (kernel.notes.records.empty());
    EXPECT_EQ (kernel.notes.lastChannel, 2);
}

TEST (MidiKernel, ReadsControllersAndPitchBend)
{
    NoteKernel kernel;
    // The low seven bits come first, so 0x00 0x40 is 64 * 128 = 8192, the centre: 8192 / 16384 -
    // 0.5 is 0.
    kernel.send (0xE1, 0x00, 0x40);
    EXPECT_NEAR (kernel.channelPitchBend[1], 0.0f, 1e-6);
    kernel.send (0xE1, 0x7F, 0x7F);
    // Both bytes at 127 give 127 * 128 + 127 = 16383, one step short of the full half range, so
    // the result is about 47.994 and not 48.
    EXPECT_NEAR (kernel.channelPitchBend[1], (16383.0 / 16384.0 - 0.5) * 96.0, 1e-4);
    kernel.send (0xE0, 0x00, 0x00);
    EXPECT_FLOAT_EQ (kernel.pitchBend, -1.0f);
    // Channel 0 also drives the kernel-wide bend, which reaches exactly 1 with the low byte still
    // at 0.
    kernel.send (0xE0, 0x00, 0x7F);
    EXPECT_FLOAT_EQ (kernel.pitchBend, 1.0f);

    // The earlier messages may have called hooks too; clearing the list lets the comparison below
    // demand exactly one entry.
    kernel.hooks.clear();
    kernel.send (0xB0, 114, 127);
    EXPECT_FLOAT_EQ (kernel.controller114, 1.0f);
    EXPECT_EQ (kernel.controller113, 0.0f);
    EXPECT_EQ (kernel.hooks, std::vector<std::string> { "controller114" });

    kernel.relativeSlide = true;
    kernel.send (0x90, 60, 100);
    kernel.send (0xB0, 74, 127);
    EXPECT_FLOAT_EQ (kernel.slide[0], 1.0f);
    EXPECT_FLOAT_EQ (kernel.lastSlide[0], 1.0f);

    // Channel pressure has a single data byte; the last 0 only fills up the three bytes send()
    // takes.
    kernel.send (0xD3, 127, 0);
    EXPECT_FLOAT_EQ (kernel.pressure[3], 1.0f);
}

TEST (MidiKernel, CurvesKeepTheUncurvedValueWhereTheyWouldDivideByZero)
{
    struct Case
    {
        float amount, x;
    };
    // In these cases the denominator k - 2 |x| k + 1 is 0, for example 1 - 2 + 1 with k = 1 and x
    // = 1. The numerator is 0 as well, so an unguarded division would give NaN.
    for (const auto& c : { Case { 1.0f, 1.0f }, Case { 1.0f, -1.0f }, Case { -1.0f, 0.0f } })
        EXPECT_EQ (NotesState::applyCurve (c.x, c.amount), c.x) << c.amount << " " << c.x;

    // Elsewhere the curve is (x - x k) / (k - 2 |x| k + 1).
    EXPECT_NEAR (NotesState::applyCurve (0.5f, 0.5f), (0.5 - 0.25) / (0.5 - 0.5 + 1.0), 1e-6);

    NoteKernel kernel;
    kernel.velocityCurve = 1.0f;
    kernel.pitchCurve = 1.0f;
    // Keys 0 and 120 have the pitches -1 and 1, exactly the inputs at which a curve amount of 1
    // has no quotient, so the guard is checked through the whole note-on path too.
    kernel.send (0x90, 0, 127);
    kernel.send (0x90, 120, 127);
    ASSERT_EQ (kernel.notes.records.size(), 2u);
    EXPECT_EQ (kernel.notes.records[0].velocity, 127);
    EXPECT_EQ (kernel.notes.records[0].pitch, -1.0f);
    EXPECT_EQ (kernel.notes.records[1].pitch, 1.0f);
}

TEST (MidiKernel, ProcessClearsInputChannelsAndReportsNoteChangesOnce)
{
    struct CountingKernel : NoteKernel
    {
        void notesChanged() override { ++notesChangedCalls; }
        int notesChangedCalls = 0;
    };
    CountingKernel kernel;
    std::vector<float> left (64, 1.0f), right (64, 1.0f);
    float* channels[2] = { left.data(), right.data() };
    kernel.inputChannels = channels;

    kernel.send (0x90, 60, 100);
    // A call for bus 1 leaves the note change pending. The first call for bus 0 reports it, and
    // the second finds nothing new.
    kernel.process (32, 16, 1);
    EXPECT_EQ (kernel.notesChangedCalls, 0);
    kernel.process (32, 16, 0);
    kernel.process (32, 16, 0);
    EXPECT_EQ (kernel.notesChangedCalls, 1);

    for (int i = 0; i < 64; ++i)
    {
        // Each call covers 32 samples from 16, so samples 16 to 47 are cleared and those on both
        // sides keep their 1.
        const float expected = (i >= 16 && i < 48) ? 0.0f : 1.0f;
        EXPECT_EQ (left[(size_t) i], expected) << i;
        EXPECT_EQ (right[(size_t) i], expected) << i;
    }
}
