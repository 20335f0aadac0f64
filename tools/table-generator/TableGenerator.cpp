// Writes the factory wavetables: WAV files (32-bit float, mono) of whole 2,048-sample frames,
// in category folders: <output>/<Category>/<Name>.wav. Each frame is a transfer curve: sample i
// is the output for the input x = (i - 1023.5) / 1023.5, so a frame spans -1...1. Tables with
// several frames morph from the first curve to the last as the waveshaper's position moves.
//
// The output is fully determined by this file: no clock, no random seed from outside.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr int frameSize = 2048;
constexpr double pi = 3.14159265358979323846;

// Curve of one frame: input x in -1...1, morph t in 0...1 across the table's frames.
using Curve = std::function<double (double x, double t)>;

struct TableDesign
{
    std::string category;
    std::string name;
    int frames;
    Curve curve;
    bool normalise = true;
};

double clamp1 (double v) { return std::clamp (v, -1.0, 1.0); }

double softClip (double x, double drive) { return std::tanh (drive * x) / std::tanh (drive); }

// Triangle foldback: reflects the signal at +-1 as often as it needs.
double foldback (double v)
{
    const double period = std::fmod (std::fabs (v + 1.0), 4.0);
    return (period < 2.0 ? period : 4.0 - period) - 1.0;
}

double chebyshev (int order, double x)
{
    return std::cos (order * std::acos (clamp1 (x)));
}

double quantise (double x, double levels)
{
    // Mid-tread steps: 0 stays 0 and the curve stays odd-symmetric.
    const double step = 2.0 / levels;
    return clamp1 (std::round (x / step) * step);
}

double lerp (double a, double b, double t) { return a + (b - a) * t; }

// A fixed pseudo-random sequence (an LCG), so that the "chaotic" tables are reproducible.
double noiseAt (std::uint32_t seed, int i)
{
    std::uint32_t state = seed * 747796405u + (std::uint32_t) i * 2891336453u;
    state ^= state >> 16;
    state *= 0x7feb352du;
    state ^= state >> 15;
    state *= 0x846ca68bu;
    state ^= state >> 16;
    return (double) (state & 0xffffffu) / (double) 0xffffff * 2.0 - 1.0;
}

// Smooth value noise over x, for gritty but continuous curves.
double smoothNoise (std::uint32_t seed, double x, double density)
{
    const double p = (x + 1.0) * 0.5 * density;
    const int i = (int) std::floor (p);
    const double f = p - i;
    const double s = f * f * (3.0 - 2.0 * f);
    return lerp (noiseAt (seed, i), noiseAt (seed, i + 1), s);
}

std::vector<TableDesign> factoryTables()
{
    std::vector<TableDesign> tables;

    // Basics: the everyday saturation curves.
    tables.push_back ({ "Basics", "Soft Clip 1", 1, [] (double x, double) { return softClip (x, 2.0); } });
    tables.push_back ({ "Basics", "Soft Clip 2", 8, [] (double x, double t) { return softClip (x, lerp (1.2, 8.0, t)); } });
    tables.push_back ({ "Basics", "Hard Clip", 8, [] (double x, double t) { return clamp1 (x * lerp (1.0, 6.0, t)); } });
    tables.push_back ({ "Basics", "Cubic", 1, [] (double x, double) { return 1.5 * (x - x * x * x / 3.0); } });
    tables.push_back ({ "Basics", "Linear", 1, [] (double x, double) { return x; } });

    // Analog: asymmetric curves that add even harmonics like tubes, tape and diodes do.
    tables.push_back ({ "Analog", "Tube", 16, [] (double x, double t) {
                           const double drive = lerp (1.5, 6.0, t);
                           const double bias = lerp (0.05, 0.3, t);
                           // Removing the curve's value at rest keeps silence silent.
                           return softClip (x + bias, drive) - softClip (bias, drive);
                       } });
    tables.push_back ({ "Analog", "Tape", 8, [] (double x, double t) {
                           const double drive = lerp (1.0, 4.0, t);
                           return std::atan (drive * x) / std::atan (drive) - 0.08 * t * (x * x - 1.0 / 3.0);
                       } });
    tables.push_back ({ "Analog", "Diode", 8, [] (double x, double t) {
                           const double k = lerp (1.5, 8.0, t);
                           return x >= 0.0 ? (1.0 - std::exp (-k * x)) / (1.0 - std::exp (-k))
                                           : 0.6 * (std::exp (k * 0.5 * x) - 1.0) / (1.0 - std::exp (-k * 0.5));
                       } });
    tables.push_back ({ "Analog", "Warm Transformer", 4, [] (double x, double t) {
                           const double y = softClip (x, lerp (1.3, 3.0, t));
                           return y + lerp (0.04, 0.15, t) * chebyshev (3, x) * (1.0 - x * x);
                       } });

    // Fold: wave folders, from gentle to wild.
    tables.push_back ({ "Fold", "Sine Fold", 32, [] (double x, double t) { return std::sin (pi / 2.0 * x * lerp (1.0, 9.0, t)); } });
    tables.push_back ({ "Fold", "Triangle Fold", 32, [] (double x, double t) { return foldback (x * lerp (1.0, 7.0, t)); } });
    tables.push_back ({ "Fold", "Chebyshev Morph", 33, [] (double x, double t) {
                           // Walks through the pure harmonics 1...5, blending neighbours.
                           const double position = t * 4.0;
                           const int low = std::min ((int) std::floor (position), 3);
                           const double blend = position - low;
                           return lerp (chebyshev (low + 1, x), chebyshev (low + 2, x), blend);
                       } });
    tables.push_back ({ "Fold", "Asymmetric Fold", 16, [] (double x, double t) {
                           const double gain = lerp (1.0, 5.0, t);
                           return x >= 0.0 ? foldback (x * gain) : std::sin (pi / 2.0 * x * gain * 0.7);
                       } });

    // Digital: steps and rectifiers.
    tables.push_back ({ "Digital", "Bit Crush", 16, [] (double x, double t) {
                           // From 64 levels down to 3, evenly in bits.
                           const double bits = lerp (6.0, 1.6, t);
                           return quantise (x, std::pow (2.0, bits));
                       } });
    tables.push_back ({ "Digital", "Staircase", 8, [] (double x, double t) {
                           const double levels = lerp (16.0, 4.0, t);
                           const double stepped = quantise (x, levels);
                           // Rounded treads: steps that soften rather than click.
                           return lerp (stepped, x, 0.25 * (1.0 - t));
                       } });
    // From straight through to full-wave rectified (an octave up; the DC blocker recentres it).
    tables.push_back ({ "Digital", "Rectifier", 8, [] (double x, double t) { return lerp (x, std::fabs (x), t); } });

    // Experimental: curves for noise, grit and motion.
    tables.push_back ({ "Experimental", "Grit", 16, [] (double x, double t) {
                           return clamp1 (softClip (x, 2.0) + lerp (0.05, 0.5, t) * smoothNoise (7u, x, lerp (24.0, 200.0, t)) * std::fabs (x));
                       } });
    tables.push_back ({ "Experimental", "Ripple", 16, [] (double x, double t) {
                           return clamp1 (x + lerp (0.05, 0.35, t) * std::sin (pi * x * lerp (6.0, 30.0, t)));
                       } });
    tables.push_back ({ "Experimental", "Chaos", 64, [] (double x, double t) {
                           // Each frame a different smooth random curve; neighbours stay close.
                           const double a = smoothNoise (11u, x, 12.0);
                           const double b = smoothNoise (23u, x, 12.0);
                           const double c = std::sin (pi * x * (3.0 + 10.0 * t));
                           return clamp1 (0.5 * x + 0.35 * lerp (a, b, t) + 0.25 * c);
                       } });
    tables.push_back ({ "Experimental", "Metallic", 16, [] (double x, double t) {
                           // Inharmonic ring-like partials for bells and clangs.
                           return std::sin (pi * x * 2.76 * lerp (1.0, 3.0, t)) * 0.6 + std::sin (pi * x * 5.40) * 0.4 * t
                                  + x * 0.3;
                       } });

    return tables;
}

std::vector<float> renderTable (const TableDesign& design)
{
    std::vector<float> samples ((size_t) design.frames * frameSize);
    for (int f = 0; f < design.frames; ++f)
    {
        const double t = design.frames > 1 ? (double) f / (design.frames - 1) : 0.0;
        std::vector<double> frame (frameSize);
        double peak = 0.0;
        for (int i = 0; i < frameSize; ++i)
        {
            const double x = (i - 1023.5) / 1023.5;
            frame[(size_t) i] = design.curve (x, t);
            peak = std::max (peak, std::fabs (frame[(size_t) i]));
        }
        const double gain = (design.normalise && peak > 1.0) ? 1.0 / peak : 1.0;
        for (int i = 0; i < frameSize; ++i)
            samples[(size_t) f * frameSize + (size_t) i] = (float) (frame[(size_t) i] * gain);
    }
    return samples;
}

void putU32 (std::ofstream& out, std::uint32_t v)
{
    const unsigned char b[4] = { (unsigned char) v, (unsigned char) (v >> 8), (unsigned char) (v >> 16), (unsigned char) (v >> 24) };
    out.write (reinterpret_cast<const char*> (b), 4);
}

void putU16 (std::ofstream& out, std::uint16_t v)
{
    const unsigned char b[2] = { (unsigned char) v, (unsigned char) (v >> 8) };
    out.write (reinterpret_cast<const char*> (b), 2);
}

bool writeFloatWav (const std::filesystem::path& path, const std::vector<float>& samples)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    if (! out)
        return false;

    const std::uint32_t dataBytes = (std::uint32_t) (samples.size() * 4);
    out.write ("RIFF", 4);
    putU32 (out, 4 + 8 + 16 + 8 + dataBytes);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    putU32 (out, 16);
    putU16 (out, 3);       // IEEE float
    putU16 (out, 1);       // mono
    putU32 (out, 44100);
    putU32 (out, 44100 * 4);
    putU16 (out, 4);
    putU16 (out, 32);
    out.write ("data", 4);
    putU32 (out, dataBytes);
    for (float s : samples)
    {
        std::uint32_t bits;
        static_assert (sizeof (bits) == sizeof (s));
        std::memcpy (&bits, &s, 4);
        putU32 (out, bits);
    }
    return (bool) out;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output Tables folder>\n", argv[0]);
        return 2;
    }

    const std::filesystem::path root (argv[1]);
    for (const auto& design : factoryTables())
    {
        const auto folder = root / design.category;
        std::filesystem::create_directories (folder);
        if (! writeFloatWav (folder / (design.name + ".wav"), renderTable (design)))
        {
            std::fprintf (stderr, "cannot write %s/%s\n", design.category.c_str(), design.name.c_str());
            return 1;
        }
    }
    return 0;
}
