#pragma once

// Music to put through the engine in tests: a synth bass line and a drum loop, 120 BPM at
// 48 kHz, stereo, each scaled to a stated peak. Plain arithmetic, no library, so both the unit
// tests and the hosting tests render the very same samples.

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace MusicMaterial
{
constexpr double sampleRate = 48000.0;
constexpr double bpm = 120.0;
constexpr double twoPi = 6.283185307179586;

using Stereo = std::array<std::vector<float>, 2>;

inline void normalisePeak (Stereo& s, double peakDb)
{
    float peak = 0.0f;
    for (const auto& channel : s)
        for (const float v : channel)
            peak = std::max (peak, std::abs (v));
    if (peak > 0.0f)
    {
        const float gain = (float) std::pow (10.0, peakDb / 20.0) / peak;
        for (auto& channel : s)
            for (float& v : channel)
                v *= gain;
    }
}

inline double noteHz (int midi) { return 440.0 * std::pow (2.0, (midi - 69) / 12.0); }

// A saw bass in eighths over a two-bar riff (A1 to E2), each note plucked with a falling
// low-pass, the way a synth bass plays; peak -6 dB.
inline Stereo bass (int length)
{
    const int riff[] = { 33, 33, 45, 33, 36, 36, 38, 40, 33, 33, 45, 33, 31, 31, 43, 38 };
    const int eighth = (int) (sampleRate * 60.0 / bpm / 2.0);
    Stereo out { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    double phase = 0.0, lp1 = 0.0, lp2 = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const int step = i / eighth;
        const int inStep = i % eighth;
        const double hz = noteHz (riff[step % 16]);
        phase += hz / sampleRate;
        phase -= std::floor (phase);
        const double saw = 2.0 * phase - 1.0;
        const double t = inStep / sampleRate;
        const double cutoff = 180.0 + 2200.0 * std::exp (-t * 18.0);
        const double a = 1.0 - std::exp (-twoPi * cutoff / sampleRate);
        lp1 += a * (saw - lp1);
        lp2 += a * (lp1 - lp2);
        const double gate = std::min (1.0, inStep / 96.0) * std::min (1.0, (eighth - inStep) / 240.0);
        const double v = lp2 * gate * (0.6 + 0.4 * std::exp (-t * 6.0));
        out[0][(size_t) i] = (float) v;
        out[1][(size_t) i] = (float) v;
    }
    normalisePeak (out, -6.0);
    return out;
}

// Kick on the beats, snare on two and four, closed hats in eighths (one open on the last);
// peak -3 dB.
inline Stereo drums (int length)
{
    const int beat = (int) (sampleRate * 60.0 / bpm);
    const int eighth = beat / 2;
    Stereo out { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    double hp = 0.0, lastNoise = 0.0, snareBody = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const int b = i / beat;
        const double tb = (i % beat) / sampleRate;
        const double te = (i % eighth) / sampleRate;

        // Kick: a sine sweeping from 160 Hz down to 50 Hz, the sweep's phase integrated exactly.
        const double kickPhase = twoPi * (50.0 * tb + 110.0 / 30.0 * (1.0 - std::exp (-30.0 * tb)));
        const double kick = std::sin (kickPhase) * std::exp (-tb * 7.0);

        const double n = noise (random);
        hp = 0.6 * (hp + n - lastNoise); // a rough high-pass for the hats
        lastNoise = n;

        double snare = 0.0;
        if (b % 2 == 1)
        {
            snareBody = std::sin (twoPi * 185.0 * tb) * std::exp (-tb * 25.0);
            snare = 0.5 * snareBody + 0.6 * n * std::exp (-tb * 14.0);
        }
        const int e = i / eighth;
        const double hatDecay = (e % 8 == 7) ? 6.0 : 45.0;
        const double hat = 0.25 * hp * std::exp (-te * hatDecay);

        const double mono = 0.9 * kick + 0.55 * snare;
        out[0][(size_t) i] = (float) (mono + hat);
        out[1][(size_t) i] = (float) (mono + 0.8 * hat);
    }
    normalisePeak (out, -3.0);
    return out;
}

// The bass line with the drums over it, at the bass's and the drums' own levels, summed.
inline Stereo bassWithDrums (int length)
{
    Stereo mix = bass (length);
    const Stereo beat = drums (length);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < (size_t) length; ++i)
            mix[c][i] = 0.6f * mix[c][i] + 0.6f * beat[c][i];
    return mix;
}
} // namespace MusicMaterial
