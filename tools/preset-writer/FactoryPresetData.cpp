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
        // partials and a low bell after the table adds the boom.
        { "Bell Boom", { "textured", "experimental" }, "Experimental/Metallic",
          drive (6, 10, 0, -15.5, 70) + filter (1, "Post", "HighPass", 40, -3)
              + filter (2, "Post", "Bell", 100, 0, 6)
              + envelope (6, 2, 250, "WaveshaperPosition", 70) },

        // An amp in a box: tube drive, then a speaker's band: its low roll-off (which also
        // takes away the tube's shifting offset) and its high roll-off.
        { "Dirty Cabinet", { "hard", "textured" }, "Analog/Tube",
          drive (8, 60, -20, -11.5) + filter (1, "Post", "HighPass", 60, -3)
              + filter (2, "Post", "LowPass", 3000, 3) },

        // Transformer colour for pads, breathing slowly: the low-pass opens and closes over
        // four seconds and the drive swells with it.
        { "PAD WARMER", { "soft" }, "Analog/Warm Transformer",
          drive (4, 40, 0, -8, 80) + filter (2, "Post", "LowPass", 2500, 0)
              + lfoFree (1, 0, 0.25f, "Filter2Freq", 14, "WaveshaperPosition", 40) },

        { "FOLD", { "hard", "experimental" }, "Fold/Sine Fold",
          drive (8, 45, 0, -15) + filter (1, "Post", "HighPass", 50, -3) },

        // Motion that turns round every bar: a falling saw across the table and a triangle
        // that opens and closes the low-pass.
        { "TURNAROUND", { "rythmic", "experimental" }, "Fold/Triangle Fold",
          drive (4, 20, 0, -9.5) + filter (2, "Post", "LowPass", 3000, 3)
              + lfoSync (1, 3, "Sync", "1bar", "WaveshaperPosition", 60, "None", 0, 30)
              + lfoSync (2, 1, "Sync", "2bars", "Filter2Freq", 20) },

        // Tempo-locked low-pass wobble on a driven bass: the filter swings between about
        // 110 Hz and 3 kHz every quarter note; the high-pass in front keeps the drive clean
        // of rumble.
        { "WUB WUB WUB", { "rythmic", "hard" }, "Basics/Soft Clip 2",
          drive (8, 45, 0, -12.5) + filter (1, "Pre", "HighPass", 35, -3) + filter (2, "Post", "LowPass", 600, 3)
              + lfoSync (1, 0, "Beat", "1/4", "Filter2Freq", 24, "None", 0, 4) },

        // Takes weight away: a steep high-pass and a lighter touch of presence.
        { "Thinner", { "utils", "soft" }, "Basics/Linear",
          drive (0, 0, 0, 0) + filter (1, "Post", "HighPass", 180, -3) + filter (2, "Post", "Bell", 3000, -3, 2) },

        // A riser: over four bars, locked to the song, the high-pass climbs from the lows to
        // the upper mids and the drive grows.
        { "BUILD-UP", { "rythmic", "experimental" }, "Basics/Soft Clip 2",
          drive (3, 10, 0, -5) + filter (1, "Pre", "HighPass", 300, 3)
              + lfoSync (1, 2, "Beat", "4bars", "Filter1Freq", 35, "WaveshaperPosition", 60)
              + lfoSync (2, 2, "Beat", "4bars", "InputGain", 15) },

        // Thick and dark, slow-cooked: heavy tube drive, the top rolled off above a soft peak.
        { "CARBONNADE", { "hard", "textured" }, "Analog/Tube",
          drive (12, 60, -30, -8.5) + filter (1, "Post", "HighPass", 35, -3)
              + filter (2, "Post", "LowPass", 1500, 3) },

        // Crunch on the mids: the lows stay out of the clipper.
        { "LIGHT CRUNCH", { "soft" }, "Basics/Soft Clip 2",
          drive (8, 45, 0, -10.5, 75) + filter (1, "Pre", "HighPass", 150, -3) },

        { "HARD", { "hard" }, "Basics/Hard Clip",
          drive (14, 70, -20, -17.5) + filter (1, "Pre", "HighPass", 50, -3) },

        // Two bell partials that ring against each other as two LFOs pull the table apart.
        { "Two Bells", { "textured", "experimental" }, "Experimental/Metallic",
          drive (4, 40, 0, -14.5, 80) + filter (1, "Pre", "Bell", 800, 3, 4)
              + filter (2, "Post", "Bell", 2400, 6, 4)
              + lfoFree (1, 0, 0.35f, "WaveshaperPosition", 40) + lfoFree (2, 1, 0.23f, "Filter2Freq", 20) },

        // Playing dynamics drive a synth-like filter and harmonic sweep (an auto-wah with teeth).
        { "AUTO-SYNTH", { "experimental", "textured" }, "Fold/Chebyshev Morph",
          drive (8, 5, 0, -10) + filter (1, "Post", "HighPass", 35, -3) + filter (2, "Post", "LowPass", 500, 6)
              + envelope (6, 5, 150, "Filter2Freq", 40, "WaveshaperPosition", 60) },

        // Grit whose grain jumps at random, above a high-pass that keeps it scratchy.
        { "SCRATCHY", { "textured", "hard" }, "Experimental/Grit",
          drive (10, 60, 0, -8) + filter (1, "Pre", "HighPass", 400, 0)
              + lfoFree (1, 5, 12, "WaveshaperPosition", 40) },

        // Beating between a random filter and a fast square on the fold.
        { "INTERFERENCES", { "experimental", "textured" }, "Experimental/Ripple",
          drive (6, 50, 0, -12.5, 80) + filter (1, "Post", "HighPass", 35, -3) + filter (2, "Post", "LowPass", 5000, 3)
              + lfoFree (1, 5, 6, "Filter2Freq", 30, "None", 0, 20)
              + lfoFree (2, 4, 11, "WaveshaperFold", 45) },

        // Few bits and a dull top: the sound of an old console.
        { "8BIT MAKER", { "hard", "experimental" }, "Digital/Bit Crush",
          drive (4, 65, 0, -2.5) + filter (1, "Pre", "HighPass", 80, -3) + filter (2, "Post", "LowPass", 5000, -3) },

        // Transients push the drive and a presence bell: drums sound bigger and brighter.
        { "SPICE THAT PERC UP", { "rythmic", "textured" }, "Basics/Soft Clip 2",
          drive (4, 30, 0, -14.5, 80) + filter (2, "Post", "Bell", 5000, 0, 5)
              + envelope (6, 1, 80, "WaveshaperPosition", 50, "InputGain", 20) },

        { "Crispy Destruction", { "hard", "experimental" }, "Fold/Triangle Fold",
          drive (20, 80, -40, -20.5) + filter (1, "Pre", "HighPass", 150, 0)
              + filter (2, "Post", "Bell", 3500, 3, 6) },

        // A dark growl that creeps: diode drive into a low-pass that slowly moves.
        { "MENACE", { "hard", "textured" }, "Analog/Diode",
          drive (6, 70, 0, -7.5) + filter (1, "Post", "HighPass", 50, -3) + filter (2, "Post", "LowPass", 700, 0)
              + lfoFree (1, 0, 0.2f, "Filter2Freq", 12) },

        { "Chaotic Fold", { "experimental" }, "Experimental/Chaos",
          drive (8, 50, 0, -7.5) + filter (1, "Post", "HighPass", 35, -3)
              + lfoFree (1, 5, 3, "WaveshaperPosition", 80, "None", 0, 120)
              + lfoFree (2, 0, 0.7f, "WaveshaperFold", 50) },

        // Tape warmth: a soft knee, more low-end weight and a softened top.
        { "Warmer", { "soft", "utils" }, "Analog/Tape",
          drive (3, 80, 0, -14) + filter (1, "Post", "Bell", 120, -3, 4)
              + filter (2, "Post", "Bell", 7000, -6, -3) },

        // The fold rises and falls like a swell.
        { "WAVES", { "textured", "soft" }, "Fold/Sine Fold",
          drive (2, 15, 0, -11.5, 75) + lfoFree (1, 0, 0.25f, "WaveshaperPosition", 35) },

        // A darker, moving atmosphere: a slow synced sweep of a low-pass over transformer colour.
        { "MOOD", { "soft", "textured" }, "Analog/Warm Transformer",
          drive (4, 50, 0, -13.5, 90) + filter (2, "Post", "LowPass", 700, 6)
              + lfoSync (1, 1, "Sync", "2bars", "Filter2Freq", 18) },

        // Welded together: rectified octave fuzz, its low end taken out after it.
        { "SOUDE", { "hard", "textured" }, "Digital/Rectifier",
          drive (8, 60, 0, 0) + filter (1, "Post", "HighPass", 80, -3) + filter (2, "Post", "LowPass", 5000, -3) },

        // The sequencer switches the distortion in and out on sixteenths.
        { "Disto Rythm", { "rythmic", "sequence", "hard" }, "Basics/Hard Clip",
          drive (14, 60, 0, -15, 0)
              + sequencer (8, { 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0 }, { 0 }, "DryWet", 100) },

        // Kick enhancer: a deep bell before the clipper, highs tamed after it, blended with
        // the dry drums so that the snare keeps its crack.
        { "RUMBLE KICK 1", { "hard", "rythmic" }, "Basics/Soft Clip 2",
          drive (4, 45, 0, -14, 60) + filter (1, "Pre", "Bell", 60, 0, 8) + filter (2, "Post", "LowPass", 5000, -3) },

        // Parallel exciter: only the top goes through the shaper.
        { "ONLY THE TOP", { "utils", "textured" }, "Analog/Tape",
          drive (18, 90, 0, -8.5, 50) + filter (1, "Pre", "HighPass", 3000, 3) },

        // Random grain on each sixteenth.
        { "NOISY STEP", { "sequence", "textured", "experimental" }, "Experimental/Grit",
          drive (8, 30, 0, -11.5)
              + sequencer (8, { 0.2f, 0.8f, 0.4f, 1, 0.1f, 0.6f, 0.9f, 0.3f }, { 0 }, "WaveshaperPosition", 100,
                           "Filter2Freq", 30, 60)
              + filter (2, "Post", "LowPass", 4000, 0) },

        // A buzzing, wiry harmonic edge with a fast tremble of the fold.
        { "ELECTRIC", { "textured", "hard" }, "Fold/Chebyshev Morph",
          drive (8, 60, 0, -10) + filter (1, "Post", "HighPass", 100, 0)
              + lfoFree (1, 4, 8, "WaveshaperFold", 25) },

        // A high-pass that sweeps down every sixteenth, like a record scratched, never into the
        // lows.
        { "Scratch", { "experimental", "rythmic" }, "Experimental/Grit",
          drive (8, 40, 0, -7) + filter (1, "Pre", "HighPass", 900, 3)
              + lfoSync (1, 3, "Beat", "1/16", "Filter1Freq", 18) },

        { "CLANG", { "hard", "experimental" }, "Experimental/Metallic",
          drive (12, 85, 0, -17.5) + filter (2, "Post", "Bell", 1800, 3, 4)
              + envelope (0, 1, 120, "WaveshaperPosition", 40) },

        // The louder the input, the noisier the curve: the envelope moves the table towards its
        // densest grain, which turns loud passages into hiss around the sound.
        { "Noise Envelope", { "textured", "experimental" }, "Experimental/Grit",
          drive (6, 0, 0, -9, 80) + envelope (9, 3, 300, "WaveshaperPosition", 100, "Filter2Freq", 25)
              + filter (2, "Post", "LowPass", 6000, -3) },

        { "Simple Wave", { "soft", "utils" }, "Fold/Sine Fold",
          drive (3, 28, 0, -12.5) },

        // A low-pass pattern in sixteenths with glides between some steps; closed steps keep
        // the lows and the short smoothing keeps the steps free of clicks.
        { "RYTHMIC FILTER", { "rythmic", "sequence" }, "Basics/Soft Clip 1",
          drive (0, 0, 0, -7) + filter (1, "Pre", "HighPass", 30, -3) + filter (2, "Post", "LowPass", 1200, 3)
              + sequencer (8, { 1, 0.2f, 0.6f, 0.2f, 0.9f, 0.1f, 0.5f, 0.3f, 1, 0.2f, 0.7f, 0.1f, 0.8f, 0.4f, 0.6f, 0.2f },
                           { 0, 0, 1, 0 }, "Filter2Freq", 25, "None", 0, 0, 8) },

        // A harder, longer rumble: the envelope opens the low-pass on each hit.
        { "RUMBLE KICK 2", { "hard", "rythmic" }, "Analog/Tube",
          drive (12, 70, -15, -13) + filter (1, "Pre", "Bell", 50, 0, 9) + filter (2, "Post", "LowPass", 2000, 0)
              + envelope (3, 1, 200, "Filter2Freq", 40) },

        // Adds gentle low harmonics, blended in parallel.
        { "HARMONICS WARMER", { "soft", "utils" }, "Fold/Chebyshev Morph",
          drive (2, 18, 0, 1, 50) + filter (1, "Post", "HighPass", 35, -3) + filter (2, "Post", "Bell", 250, -3, 2) },

        // Fewer bits: audible steps and grain on every note, lighter than a console's few bits.
        { "LIGHT BITCRUSH", { "textured", "soft" }, "Digital/Bit Crush",
          drive (0, 50, 0, -1) },
    };
    return presets;
}
