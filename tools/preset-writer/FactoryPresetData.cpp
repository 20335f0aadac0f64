// The factory presets. Each one is written for a purpose its name promises: values are plain
// parameter values (percent, dB, Hz, ms); texts name a modulation destination or a choice.
#include "FactoryPresetData.h"

#include <cstdio>

namespace
{
using Settings = std::vector<PresetSetting>;

Settings operator+ (Settings a, const Settings& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

PresetSetting set (std::string id, float value) { return { std::move (id), value }; }
PresetSetting text (std::string id, std::string value) { return { std::move (id), std::move (value) }; }

// Filter slot 1 (HighPass, Bell, Notch) or 2 (LowPass, Bell, Notch), placed "Pre" or "Post"
// the waveshaper.
Settings filter (int slot, std::string placement, std::string type, float freq, float res, float gain = 0.0f,
                 float mix = 100.0f)
{
    const auto p = "Filter" + std::to_string (slot);
    return { text (p + "State", std::move (placement)), text (p + "Type", std::move (type)), set (p + "Freq", freq),
             set (p + "Res", res), set (p + "Gain", gain), set (p + "Mix", mix) };
}

// LFO n (1 or 2). waveform: 0 sine, 1 triangle, 2 saw, 3 inverse saw, 4 square, 5 random.
// rate: a free rate in Hz ("Free" mode) or a fraction text ("Sync" or "Beat" mode).
Settings lfoFree (int n, int waveform, float hertz, std::string dest1, float amount1, std::string dest2 = "None",
                  float amount2 = 0.0f, float smooth = 0.0f, float shape = 0.0f)
{
    const auto p = "Lfo" + std::to_string (n);
    return { set (p + "State", 1), set (p + "Waveform", (float) waveform), text (p + "SyncMode", "Free"),
             set (p + "FreeRate", hertz), set (p + "Smooth", smooth), set (p + "TimeShape", shape),
             text (p + "Destination1", std::move (dest1)), set (p + "Amount1", amount1),
             text (p + "Destination2", std::move (dest2)), set (p + "Amount2", amount2) };
}

Settings lfoSync (int n, int waveform, std::string mode, std::string fraction, std::string dest1, float amount1,
                  std::string dest2 = "None", float amount2 = 0.0f, float smooth = 0.0f, float shape = 0.0f)
{
    const auto p = "Lfo" + std::to_string (n);
    return { set (p + "State", 1), set (p + "Waveform", (float) waveform), text (p + "SyncMode", std::move (mode)),
             text (p + "SyncRate", std::move (fraction)), set (p + "Smooth", smooth), set (p + "TimeShape", shape),
             text (p + "Destination1", std::move (dest1)), set (p + "Amount1", amount1),
             text (p + "Destination2", std::move (dest2)), set (p + "Amount2", amount2) };
}

Settings envelope (float gain, float attack, float release, std::string dest1, float amount1,
                   std::string dest2 = "None", float amount2 = 0.0f)
{
    return { set ("EnvelopeFollowerState", 1), set ("EnvelopeFollowerGain", gain),
             set ("EnvelopeFollowerAttack", attack), set ("EnvelopeFollowerRelease", release),
             text ("EnvelopeFollowerDestination1", std::move (dest1)), set ("EnvelopeFollowerAmount1", amount1),
             text ("EnvelopeFollowerDestination2", std::move (dest2)), set ("EnvelopeFollowerAmount2", amount2) };
}

// resolution: position in the resolution list (5 = 1/4, 6 = 1/8, 8 = 1/16, 10 = 1/32).
// Curves: 0 hold, 1 line to next, 2 ramp up, 3 ramp down, 4 ease to next.
Settings sequencer (int resolution, std::vector<float> levels, std::vector<int> curves, std::string dest1,
                    float amount1, std::string dest2 = "None", float amount2 = 0.0f, float randomness = 0.0f,
                    float smooth = 0.0f)
{
    Settings s { set ("SequencerState", 1), set ("SequencerResolution", (float) resolution),
                 set ("SequencerLength", (float) levels.size()), set ("SequencerRandomness", randomness),
                 set ("SequencerSmooth", smooth), text ("SequencerDestination1", std::move (dest1)),
                 set ("SequencerAmount1", amount1), text ("SequencerDestination2", std::move (dest2)),
                 set ("SequencerAmount2", amount2) };
    for (size_t i = 0; i < levels.size(); ++i)
    {
        char prefix[32];
        std::snprintf (prefix, sizeof (prefix), "SequencerStep%02d", (int) i + 1);
        s.push_back (set (std::string (prefix) + "Value", levels[i]));
        s.push_back (set (std::string (prefix) + "Curve", (float) curves[i % curves.size()]));
    }
    return s;
}

Settings drive (float inputGain, float position, float fold, float outputGain, float dryWet = 100.0f)
{
    return { set ("InputGain", inputGain), set ("WaveshaperPosition", position), set ("WaveshaperFold", fold),
             set ("OutputGain", outputGain), set ("DryWet", dryWet) };
}
} // namespace

const std::vector<FactoryPresetDefinition>& factoryPresetDefinitions()
{
    static const std::vector<FactoryPresetDefinition> presets {
        // Hits turn into struck metal: the envelope pushes the table towards its bell-like
        // partials, a low bell adds the boom and the low-pass keeps it round.
        { "Bell Boom", { "textured", "experimental" }, "Experimental/Metallic",
          drive (6, 10, 0, -6, 70) + filter (1, "Pre", "Bell", 90, 0, 8)
              + filter (2, "Post", "LowPass", 6000, -3)
              + envelope (6, 2, 250, "WaveshaperPosition", 70, "Filter2Freq", -20) },

        // An amp in a box: tube drive between a tight high-pass and a speaker-like low-pass.
        { "Dirty Cabinet", { "hard", "textured" }, "Analog/Tube",
          drive (14, 60, -20, -9) + filter (1, "Pre", "HighPass", 90, 0)
              + filter (2, "Post", "LowPass", 4200, 3) },

        // Gentle transformer colour for pads with a slow breathing of the drive.
        { "PAD WARMER", { "soft" }, "Analog/Warm Transformer",
          drive (4, 30, 0, -3, 60) + filter (2, "Post", "LowPass", 9000, -3)
              + lfoFree (1, 0, 0.1f, "WaveshaperPosition", 15) },

        { "FOLD", { "hard", "experimental" }, "Fold/Sine Fold",
          drive (8, 45, 0, -6) + filter (1, "Pre", "HighPass", 60, -3) },

        // Motion that turns round every bar: a falling saw across the table and a triangle
        // that opens and closes the low-pass.
        { "TURNAROUND", { "rythmic", "experimental" }, "Fold/Triangle Fold",
          drive (6, 20, 0, -6) + filter (2, "Post", "LowPass", 3000, 3)
              + lfoSync (1, 3, "Sync", "1bar", "WaveshaperPosition", 60)
              + lfoSync (2, 1, "Sync", "2bars", "Filter2Freq", 35) },

        // Tempo-synced low-pass wobble on a driven bass.
        { "WUB WUB WUB", { "rythmic", "hard" }, "Basics/Soft Clip 2",
          drive (10, 70, 0, -6) + filter (2, "Post", "LowPass", 400, 9)
              + lfoSync (1, 0, "Beat", "1/8", "Filter2Freq", 55, "None", 0, 5) },

        // Takes weight away: a steep high-pass and a lighter touch of saturation.
        { "Thinner", { "utils", "soft" }, "Basics/Linear",
          drive (0, 0, 0, 0) + filter (1, "Post", "HighPass", 320, 3) + filter (2, "Post", "Bell", 3000, -3, 2) },

        // A riser: over eight bars the high-pass climbs and the drive grows.
        { "BUILD-UP", { "rythmic", "experimental" }, "Basics/Soft Clip 2",
          drive (3, 10, 0, -3) + filter (1, "Pre", "HighPass", 40, 6)
              + lfoSync (1, 2, "Beat", "8bars", "Filter1Freq", 70, "WaveshaperPosition", 80)
              + lfoSync (2, 2, "Beat", "8bars", "InputGain", 25) },

        // Thick and dark, slow-cooked: heavy tube drive over a low-mid bump, top rolled off.
        { "CARBONNADE", { "hard", "textured" }, "Analog/Tube",
          drive (16, 85, -30, -10) + filter (1, "Pre", "Bell", 220, 0, 5)
              + filter (2, "Post", "LowPass", 2500, 0) },

        { "LIGHT CRUNCH", { "soft" }, "Basics/Soft Clip 2",
          drive (6, 35, 0, -3, 70) },

        { "HARD", { "hard" }, "Basics/Hard Clip",
          drive (14, 70, -20, -8) + filter (1, "Pre", "HighPass", 50, -3) },

        // Two bell partials that ring against each other as two LFOs pull the table apart.
        { "Two Bells", { "textured", "experimental" }, "Experimental/Metallic",
          drive (4, 40, 0, -6, 80) + filter (1, "Pre", "Bell", 800, 6, 6)
              + filter (2, "Post", "Bell", 2400, 12, 6)
              + lfoFree (1, 0, 0.35f, "WaveshaperPosition", 40) + lfoFree (2, 1, 0.23f, "Filter2Freq", 20) },

        // Playing dynamics drive a synth-like filter and harmonic sweep (an auto-wah with teeth).
        { "AUTO-SYNTH", { "experimental", "textured" }, "Fold/Chebyshev Morph",
          drive (8, 5, 0, -6) + filter (2, "Post", "LowPass", 500, 12)
              + envelope (6, 5, 150, "Filter2Freq", 55, "WaveshaperPosition", 60) },

        // Grit whose grain jumps at random, above a high-pass that keeps it scratchy.
        { "SCRATCHY", { "textured", "hard" }, "Experimental/Grit",
          drive (10, 60, 0, -6) + filter (1, "Pre", "HighPass", 400, 0)
              + lfoFree (1, 5, 12, "WaveshaperPosition", 40) },

        // Beating between a random filter and a fast square on the fold.
        { "INTERFERENCES", { "experimental", "textured" }, "Experimental/Ripple",
          drive (6, 50, 0, -6, 80) + filter (2, "Post", "LowPass", 5000, 6)
              + lfoFree (1, 5, 6, "Filter2Freq", 30, "None", 0, 20)
              + lfoFree (2, 4, 11, "WaveshaperFold", 45) },

        // Few bits and a dull top: the sound of an old console.
        { "8BIT MAKER", { "hard", "experimental" }, "Digital/Bit Crush",
          drive (4, 75, 0, -6) + filter (1, "Pre", "HighPass", 80, -3) + filter (2, "Post", "LowPass", 7000, -3) },

        // Transients push the drive and a presence bell: drums sound bigger and brighter.
        { "SPICE THAT PERC UP", { "rythmic", "textured" }, "Basics/Soft Clip 2",
          drive (4, 30, 0, -4, 80) + filter (2, "Post", "Bell", 5000, 0, 5)
              + envelope (6, 1, 80, "WaveshaperPosition", 50, "InputGain", 20) },

        { "Crispy Destruction", { "hard", "experimental" }, "Fold/Triangle Fold",
          drive (20, 80, -40, -12) + filter (1, "Pre", "HighPass", 150, 0)
              + filter (2, "Post", "Bell", 3500, 3, 8) },

        // A dark growl that creeps: diode drive into a resonant low-pass that slowly moves.
        { "MENACE", { "hard", "textured" }, "Analog/Diode",
          drive (10, 70, 0, -6) + filter (2, "Post", "LowPass", 900, 6)
              + lfoFree (1, 0, 0.2f, "Filter2Freq", 20) },

        { "Chaotic Fold", { "experimental" }, "Experimental/Chaos",
          drive (8, 50, 0, -8) + lfoFree (1, 5, 3, "WaveshaperPosition", 80, "None", 0, 120)
              + lfoFree (2, 0, 0.7f, "WaveshaperFold", 50) },

        // Tape warmth and a little low-end weight.
        { "Warmer", { "soft", "utils" }, "Analog/Tape",
          drive (3, 40, 0, -2) + filter (2, "Post", "Bell", 180, 0, 2.5f) },

        // The fold rises and falls like a swell.
        { "WAVES", { "textured", "soft" }, "Fold/Sine Fold",
          drive (2, 15, 0, -4, 75) + lfoFree (1, 0, 0.25f, "WaveshaperPosition", 35) },

        // A darker, moving atmosphere: a slow synced sweep of a low-pass over transformer colour.
        { "MOOD", { "soft", "textured" }, "Analog/Warm Transformer",
          drive (4, 50, 0, -3, 80) + filter (2, "Post", "LowPass", 1500, 3)
              + lfoSync (1, 1, "Sync", "4bars", "Filter2Freq", 25) },

        // Welded together: rectified octave fuzz, low end kept out of it.
        { "SOUDE", { "hard", "textured" }, "Digital/Rectifier",
          drive (12, 60, 0, -8) + filter (1, "Pre", "HighPass", 120, 0) + filter (2, "Post", "LowPass", 5000, -3) },

        // The sequencer switches the distortion in and out on sixteenths.
        { "Disto Rythm", { "rythmic", "sequence", "hard" }, "Basics/Hard Clip",
          drive (14, 60, 0, -8, 0)
              + sequencer (8, { 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0 }, { 0 }, "DryWet", 100) },

        // Kick enhancer: a deep bell before the clipper, highs tamed after it.
        { "RUMBLE KICK 1", { "hard", "rythmic" }, "Basics/Soft Clip 2",
          drive (8, 60, 0, -6) + filter (1, "Pre", "Bell", 60, 0, 9) + filter (2, "Post", "LowPass", 3000, -3) },

        // Parallel exciter: only the top goes through the shaper.
        { "ONLY THE TOP", { "utils", "textured" }, "Analog/Tape",
          drive (10, 70, 0, -10, 40) + filter (1, "Pre", "HighPass", 2500, 0) },

        // Random grain on each sixteenth.
        { "NOISY STEP", { "sequence", "textured", "experimental" }, "Experimental/Grit",
          drive (8, 20, 0, -6)
              + sequencer (8, { 0.2f, 0.8f, 0.4f, 1, 0.1f, 0.6f, 0.9f, 0.3f }, { 0 }, "WaveshaperPosition", 70,
                           "Filter2Freq", 20, 60)
              + filter (2, "Post", "LowPass", 6000, 0) },

        // A buzzing, wiry harmonic edge with a fast tremble of the fold.
        { "ELECTRIC", { "textured", "hard" }, "Fold/Chebyshev Morph",
          drive (8, 60, 0, -8) + filter (1, "Pre", "HighPass", 100, 0)
              + lfoFree (1, 4, 8, "WaveshaperFold", 25) },

        // A high-pass that sweeps down every sixteenth, like a record scratched.
        { "Scratch", { "experimental", "rythmic" }, "Experimental/Grit",
          drive (8, 40, 0, -6) + filter (1, "Pre", "HighPass", 300, 6)
              + lfoSync (1, 3, "Beat", "1/16", "Filter1Freq", 45) },

        { "CLANG", { "hard", "experimental" }, "Experimental/Metallic",
          drive (12, 85, 0, -10) + filter (2, "Post", "Bell", 1800, 6, 6)
              + envelope (0, 1, 120, "WaveshaperPosition", 40) },

        // The louder the input, the noisier the curve.
        { "Noise Envelope", { "textured", "experimental" }, "Experimental/Chaos",
          drive (6, 0, 0, -6, 80) + envelope (9, 3, 300, "WaveshaperPosition", 90, "Filter2Freq", -25)
              + filter (2, "Post", "LowPass", 10000, -3) },

        { "Simple Wave", { "soft", "utils" }, "Fold/Sine Fold",
          drive (2, 12, 0, -3) },

        // A low-pass pattern in sixteenths with glides between some steps.
        { "RYTHMIC FILTER", { "rythmic", "sequence" }, "Basics/Soft Clip 1",
          drive (3, 0, 0, -2) + filter (2, "Post", "LowPass", 300, 6)
              + sequencer (8, { 1, 0.2f, 0.6f, 0.2f, 0.9f, 0.1f, 0.5f, 0.3f, 1, 0.2f, 0.7f, 0.1f, 0.8f, 0.4f, 0.6f, 0.2f },
                           { 0, 0, 1, 0 }, "Filter2Freq", 60) },

        // A harder, longer rumble: the envelope opens the low-pass on each hit.
        { "RUMBLE KICK 2", { "hard", "rythmic" }, "Analog/Tube",
          drive (12, 70, -15, -8) + filter (1, "Pre", "Bell", 50, 0, 12) + filter (2, "Post", "LowPass", 2000, 0)
              + envelope (3, 1, 200, "Filter2Freq", 40) },

        // Adds gentle low harmonics, blended in parallel.
        { "HARMONICS WARMER", { "soft", "utils" }, "Fold/Chebyshev Morph",
          drive (2, 18, 0, -4, 40) },

        { "LIGHT BITCRUSH", { "textured", "soft" }, "Digital/Bit Crush",
          drive (0, 25, 0, -3, 50) },
    };
    return presets;
}
