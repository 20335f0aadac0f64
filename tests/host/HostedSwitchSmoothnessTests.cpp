// A discrete change made while audio plays (a filter switched on or off, moved or retyped, a
// cutoff that jumps, the DC blocker or another switch turned, a state restored) must not click:
// rendered through the built module, a 110 Hz sine at 0.4 in 64-sample blocks and one change at
// sample 12,000, the samples after the change may step no more than twice as far as either
// setting held on its own does (plus 0.01), and may peak no more than 1 dB above them.

#include "HostSupport.h"
#include "PresetFileSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int hostBlock = 64;
constexpr int changeAt = 12000;
constexpr int clickWindow = (int) (0.020 * sampleRate);
constexpr int peakWindow = (int) (0.200 * sampleRate);
constexpr int renderLength = changeAt + peakWindow + 2048;
// Where the held renders are measured from: past the filters' and the DC blocker's start.
constexpr int settledFrom = 4096;

using Settings = std::map<juce::String, juce::String>;

Settings merged (Settings base, const Settings& changes)
{
    for (const auto& [key, value] : changes)
        base[key] = value;
    return base;
}

void applySettings (juce::AudioPluginInstance& plugin, const Settings& settings)
{
    auto state = componentState (plugin);
    ASSERT_NE (state, nullptr);
    ASSERT_EQ (writePresetValues (plugin, *state, settings), "");
    setComponentState (plugin, *state);
}

float sine (int i) { return 0.4f * std::sin (2.0f * juce::MathConstants<float>::pi * 110.0f * (float) i / (float) sampleRate); }

struct Measure
{
    float largestStep = 0.0f, peak = 0.0f;
};

Measure measure (const juce::AudioBuffer<float>& b, int from, int to)
{
    Measure m;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = std::max (from, 1); i < std::min (to, b.getNumSamples()); ++i)
        {
            m.largestStep = std::max (m.largestStep, std::abs (b.getSample (c, i) - b.getSample (c, i - 1)));
            m.peak = std::max (m.peak, std::abs (b.getSample (c, i)));
        }
    return m;
}

struct Rendering
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioBuffer<float> buffer { 2, renderLength };
    PlayingTransport transport { sampleRate, 120.0 };

    explicit Rendering (const Settings& settings)
    {
        plugin = loadPlugin (sampleRate, hostBlock);
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay (sampleRate, hostBlock);
        applySettings (*plugin, settings);
        plugin->setPlayHead (&transport);
        plugin->reset();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < renderLength; ++i)
                buffer.setSample (c, i, sine (i));
    }
    ~Rendering()
    {
        if (plugin != nullptr)
            plugin->setPlayHead (nullptr);
    }

    // Host blocks of 64 from the start, cut at the change.
    void renderUpTo (int from, int to)
    {
        for (int start = from; start < to;)
        {
            const int n = std::min (hostBlock - start % hostBlock, to - start);
            transport.samples = start;
            process (*plugin, buffer, start, n);
            start += n;
        }
    }
};

struct SwitchCase
{
    const char* name;
    Settings before, after;
    // The change reaches the module as a host restoring a state, not as parameter changes.
    bool restoresState = false;
};

const Settings filter2LowPassPost { { "Filter2State", "Post" }, { "Filter2Type", "LowPass" }, { "Filter2Freq", "8000" } };

// Modulators moving the output gain, the LFOs locked to the song so that their phase is the
// same whenever they start; the sequencer's steps alternate between its ends.
const Settings lfoOnOutputGain { { "Lfo1Destination1", "OutputGain" }, { "Lfo1Amount1", "8" }, { "Lfo1State", "1" },
                                 { "Lfo1SyncMode", "Beat" },          { "Lfo1SyncRate", "1/2" },  { "HardClipState", "0" } };
const Settings lfo2OnOutputGain { { "Lfo2Destination1", "OutputGain" }, { "Lfo2Amount1", "8" }, { "Lfo2State", "1" },
                                  { "Lfo2SyncMode", "Beat" },          { "Lfo2SyncRate", "1/2" },  { "HardClipState", "0" } };
const Settings envelopeOnOutputGain { { "EnvelopeFollowerDestination1", "OutputGain" }, { "EnvelopeFollowerAmount1", "-100" },
                                      { "EnvelopeFollowerState", "1" },                 { "HardClipState", "0" } };
const Settings sequencerOnOutputGain { { "SequencerDestination1", "OutputGain" }, { "SequencerAmount1", "8" }, { "SequencerState", "1" },
                                       { "SequencerStep01Value", "1" },          { "SequencerStep02Value", "0" },  { "SequencerStep03Value", "1" },
                                       { "SequencerStep04Value", "0" },          { "SequencerSmooth", "20" },     { "HardClipState", "0" } };

const std::vector<SwitchCase>& switchCases()
{
    static const std::vector<SwitchCase> cases {
        { "filter 2 Off to Post", { { "Filter2State", "Off" }, { "Filter2Type", "LowPass" }, { "Filter2Freq", "8000" } }, { { "Filter2State", "Post" } } },
        { "filter 2 Post to Off", filter2LowPassPost, { { "Filter2State", "Off" } } },
        { "filter 1 Off to Pre", { { "Filter1State", "Off" } }, { { "Filter1State", "Pre" } } },
        { "filter 1 Pre to Off", { { "Filter1State", "Pre" } }, { { "Filter1State", "Off" } } },
        { "filter 1 Pre to Post", { { "Filter1State", "Pre" } }, { { "Filter1State", "Post" } } },
        { "filter 1 HighPass to Bell", { { "Filter1State", "Pre" }, { "Filter1Freq", "300" }, { "Filter1Gain", "6" } }, { { "Filter1Type", "Bell" } } },
        { "filter 2 LowPass to Bell", merged (filter2LowPassPost, { { "Filter2Gain", "12" } }), { { "Filter2Type", "Bell" } } },
        { "filter 2 LowPass to Notch", filter2LowPassPost, { { "Filter2Type", "Notch" } } },
        { "filter 2 cutoff 20 kHz to 20 Hz",
          merged (filter2LowPassPost, { { "Filter2Freq", "20000" }, { "Filter2Res", "-3" }, { "HardClipState", "0" } }),
          { { "Filter2Freq", "20" } } },
        { "filter 2 cutoff 20 Hz to 20 kHz",
          merged (filter2LowPassPost, { { "Filter2Freq", "20" }, { "Filter2Res", "-3" }, { "HardClipState", "0" } }),
          { { "Filter2Freq", "20000" } } },
        { "filter 2 cutoff 8 kHz to 800 Hz, resonance 6 dB", merged (filter2LowPassPost, { { "Filter2Res", "6" }, { "HardClipState", "0" } }),
          { { "Filter2Freq", "800" } } },
        { "filter 1 cutoff 40 Hz to 1500 Hz, resonance 6 dB", { { "Filter1State", "Pre" }, { "Filter1Res", "6" }, { "HardClipState", "0" } },
          { { "Filter1Freq", "1500" } } },
        { "DC blocker off", { { "DCBlockerState", "1" } }, { { "DCBlockerState", "0" } } },
        { "DC blocker on", { { "DCBlockerState", "0" } }, { { "DCBlockerState", "1" } } },
        { "fold mode bipolar to unipolar, DC blocker off", { { "WaveshaperFold", "60" }, { "FoldMode", "0" }, { "DCBlockerState", "0" } }, { { "FoldMode", "1" } } },
        { "fold mode unipolar to bipolar, DC blocker off", { { "WaveshaperFold", "60" }, { "FoldMode", "1" }, { "DCBlockerState", "0" } }, { { "FoldMode", "0" } } },
        { "hard clip off", { { "InputGain", "12" }, { "HardClipState", "1" } }, { { "HardClipState", "0" } } },
        { "LFO 1 on", merged (lfoOnOutputGain, { { "Lfo1State", "0" } }), { { "Lfo1State", "1" } } },
        { "LFO 1 off", lfoOnOutputGain, { { "Lfo1State", "0" } } },
        { "LFO 2 on", merged (lfo2OnOutputGain, { { "Lfo2State", "0" } }), { { "Lfo2State", "1" } } },
        { "envelope follower on", merged (envelopeOnOutputGain, { { "EnvelopeFollowerState", "0" } }), { { "EnvelopeFollowerState", "1" } } },
        { "envelope follower off", envelopeOnOutputGain, { { "EnvelopeFollowerState", "0" } } },
        { "sequencer on", merged (sequencerOnOutputGain, { { "SequencerState", "0" } }), { { "SequencerState", "1" } } },
        { "sequencer off", sequencerOnOutputGain, { { "SequencerState", "0" } } },
        { "state restored with filter 2 Off to Post", { { "Filter2State", "Off" } }, filter2LowPassPost, true },
        { "LFO 1 destination", lfoOnOutputGain, { { "Lfo1Destination1", "InputGain" } } },
        { "state restored unchanged", { { "Filter1State", "Pre" } }, { { "Filter1State", "Pre" } }, true },
        { "state restored with filter 1 Pre to Post", { { "Filter1State", "Pre" } }, { { "Filter1State", "Post" } }, true },
        { "wavetable restored", { { "Wavetable", "Basics/Soft Clip 2" } }, { { "Wavetable", "Experimental/Grit" } }, true },
    };
    return cases;
}

// The fold mode switched with the DC blocker on: the modes' means lie far apart, and a step of
// the mean into the blocker comes out whole and takes some 100 ms to die away, the output peaking
// well above either mode's meanwhile.
const std::vector<SwitchCase>& foldModeWithDcBlockerCases()
{
    static const std::vector<SwitchCase> cases {
        { "fold mode bipolar to unipolar", { { "WaveshaperFold", "60" }, { "FoldMode", "0" } }, { { "FoldMode", "1" } } },
        { "fold mode unipolar to bipolar", { { "WaveshaperFold", "60" }, { "FoldMode", "1" } }, { { "FoldMode", "0" } } },
    };
    return cases;
}

void expectSmooth (const std::vector<SwitchCase>& cases)
{
    for (const auto& sc : cases)
    {
        SCOPED_TRACE (sc.name);
        const Settings after = merged (sc.before, sc.after);

        Rendering heldBefore (sc.before);
        Rendering heldAfter (after);
        ASSERT_NE (heldBefore.plugin, nullptr);
        ASSERT_NE (heldAfter.plugin, nullptr);
        heldBefore.renderUpTo (0, renderLength);
        heldAfter.renderUpTo (0, renderLength);
        const Measure a = measure (heldBefore.buffer, settledFrom, renderLength);
        const Measure b = measure (heldAfter.buffer, settledFrom, renderLength);
        const float heldStep = std::max (a.largestStep, b.largestStep);
        const float heldPeak = std::max (a.peak, b.peak);

        Rendering switched (sc.before);
        switched.renderUpTo (0, changeAt);
        if (sc.restoresState)
        {
            applySettings (*switched.plugin, after);
        }
        else
        {
            // Each changed parameter goes to the normalised value it has with the new settings held.
            for (const auto& [key, value] : sc.after)
            {
                auto* target = findParameter (*switched.plugin, key);
                auto* source = findParameter (*heldAfter.plugin, key);
                ASSERT_NE (target, nullptr);
                ASSERT_NE (source, nullptr);
                target->setValue (source->getValue());
            }
        }
        switched.renderUpTo (changeAt, renderLength);

        const Measure click = measure (switched.buffer, changeAt, changeAt + clickWindow);
        const Measure burst = measure (switched.buffer, changeAt, changeAt + peakWindow);
        EXPECT_LE (click.largestStep, 2.0f * heldStep + 0.01f) << "held step " << heldStep;
        EXPECT_LE (burst.peak, heldPeak * std::pow (10.0f, 1.0f / 20.0f)) << "held peak " << heldPeak;
        // The change took hold: the end of the switched render is the new setting's.
        const Measure settledSwitch = measure (switched.buffer, renderLength - 1024, renderLength);
        const Measure settledAfter = measure (heldAfter.buffer, renderLength - 1024, renderLength);
        EXPECT_NEAR (settledSwitch.peak, settledAfter.peak, 0.02f + 0.05f * settledAfter.peak);
        if (std::getenv ("TARVEL_SWITCH_PROFILE") != nullptr)
            for (int from = changeAt - 441; from < changeAt + 4410; from += 441)
                std::printf ("  %6d %.3f %.3f\n", from - changeAt, measure (switched.buffer, from, from + 441).peak, measure (heldAfter.buffer, from, from + 441).peak);
        std::printf ("%-44s step %.4f (held %.4f)  peak %.3f (held %.3f)\n", sc.name, click.largestStep, heldStep, burst.peak, heldPeak);
    }
}

TEST (HostedSwitchSmoothness, ChangesWhileAudioPlaysNeitherClickNorBurst)
{
    expectSmooth (switchCases());
}

TEST (HostedSwitchSmoothness, FoldModeSwitchedWithTheDcBlockerOnNeitherClicksNorBursts)
{
    expectSmooth (foldModeWithDcBlockerCases());
}
} // namespace
