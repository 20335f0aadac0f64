// Every factory preset rendered through the built module, the way a host restores a saved state
// that names it, with three kinds of material at 120 BPM on a playing transport: bass line, drum
// loop and held chord. Checks what a user hears first: loudness close to bypass on the material
// the preset is made for, little clipping, no subsonic rumble, finite output, and presets that
// differ audibly from each other and from the default state.
//
// Set TARVEL_PRESET_RENDERS=<folder> to also write every render (and the inputs) as WAV files
// there, to listen to them or look at their spectrograms, and to print every figure.

#include "HostSupport.h"
#include "PresetFileSupport.h"
#include "support/MusicMaterial.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double bpm = 120.0;

// Two bars: long enough for the slow LFOs (a quarter-hertz breathing, a two-bar sweep) to show.
// Under AddressSanitizer the whole set still renders in about twenty seconds.
constexpr double renderSeconds = 4.0;
constexpr int renderLength = (int) (renderSeconds * sampleRate);
// Parameter ramps and filters settle in the first blocks: measured after this.
constexpr int settle = 4800;

constexpr double twoPi = 6.283185307179586;

enum Material
{
    Bass = 1,
    Drums = 2,
    Chord = 4,
    All = Bass | Drums | Chord
};

constexpr std::array<Material, 3> materials { Bass, Drums, Chord };

const char* materialName (Material m)
{
    return m == Bass ? "bass" : m == Drums ? "drums" : "chord";
}

// ---------------------------------------------------------------------------------------------
// Inputs. Each is scaled to its stated peak, so the levels are known whatever the mix.

void normalisePeak (juce::AudioBuffer<float>& buffer, double peakDb)
{
    const float peak = buffer.getMagnitude (0, buffer.getNumSamples());
    if (peak > 0.0f)
        buffer.applyGain ((float) std::pow (10.0, peakDb / 20.0) / peak);
}

double noteHz (int midi) { return 440.0 * std::pow (2.0, (midi - 69) / 12.0); }

juce::AudioBuffer<float> toBuffer (const MusicMaterial::Stereo& s)
{
    juce::AudioBuffer<float> out (2, (int) s[0].size());
    for (int c = 0; c < 2; ++c)
        std::copy (s[(size_t) c].begin(), s[(size_t) c].end(), out.getWritePointer (c));
    return out;
}

juce::AudioBuffer<float> makeBass() { return toBuffer (MusicMaterial::bass (renderLength)); }

juce::AudioBuffer<float> makeDrums() { return toBuffer (MusicMaterial::drums (renderLength)); }

// A held C minor ninth, four slightly detuned triangle-saw voices, a slow fade-in; the right
// channel's voices drift against the left's.
juce::AudioBuffer<float> makeChord()
{
    const int notes[] = { 48, 55, 58, 62, 63 };
    juce::AudioBuffer<float> out (2, renderLength);
    for (int c = 0; c < 2; ++c)
    {
        auto* data = out.getWritePointer (c);
        for (int i = 0; i < renderLength; ++i)
            data[i] = 0.0f;
        for (size_t v = 0; v < std::size (notes); ++v)
        {
            const double hz = noteHz (notes[v]) * (1.0 + (c == 0 ? 1.0 : -1.0) * 0.0012 * (double) (v + 1));
            double phase = 0.13 * (double) v;
            for (int i = 0; i < renderLength; ++i)
            {
                phase += hz / sampleRate;
                phase -= std::floor (phase);
                const double tri = 1.0 - 4.0 * std::abs (phase - 0.5);
                const double saw = 2.0 * phase - 1.0;
                data[i] += (float) (0.7 * tri + 0.3 * saw);
            }
        }
        for (int i = 0; i < renderLength; ++i)
            data[i] *= (float) std::min (1.0, i / (0.05 * sampleRate));
    }
    normalisePeak (out, -6.0);
    return out;
}

const juce::AudioBuffer<float>& input (Material m)
{
    static const auto bass = makeBass();
    static const auto drums = makeDrums();
    static const auto chord = makeChord();
    return m == Bass ? bass : m == Drums ? drums : chord;
}

// ---------------------------------------------------------------------------------------------
// Measures.

struct Biquad
{
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;
    double run (double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

Biquad lowPass (double hz, double q)
{
    const double w = twoPi * hz / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double c = std::cos (w);
    return { (1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
}

// Integrated loudness without gating (K-weighting at 48 kHz), in LUFS.
double loudness (const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        Biquad shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
        Biquad highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
        const auto* x = buffer.getReadPointer (c);
        double channel = 0.0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double y = highPass.run (shelf.run (x[i]));
            if (i >= settle)
                channel += y * y;
        }
        sum += channel / (buffer.getNumSamples() - settle);
    }
    return -0.691 + 10.0 * std::log10 (std::max (sum, 1e-20));
}

// Share of the power below 30 Hz: an eighth-order Butterworth low-pass at 30 Hz against the
// whole (41 Hz, the lowest bass note's neighbour, is 22 dB down).
double subsonicShare (const juce::AudioBuffer<float>& buffer)
{
    double low = 0.0, total = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        std::array<Biquad, 4> sections { lowPass (30.0, 0.50980), lowPass (30.0, 0.60134), lowPass (30.0, 0.89998),
                                         lowPass (30.0, 2.56292) };
        const auto* x = buffer.getReadPointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            double y = x[i];
            for (auto& s : sections)
                y = s.run (y);
            if (i >= settle)
            {
                low += y * y;
                total += (double) x[i] * x[i];
            }
        }
    }
    return total > 0.0 ? low / total : 0.0;
}

// Share of samples at full scale or beyond (the hard clip holds them at exactly 1).
double clippedShare (const juce::AudioBuffer<float>& buffer)
{
    int clipped = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (c, i)) >= 0.999f)
                ++clipped;
    return (double) clipped / (double) (buffer.getNumChannels() * buffer.getNumSamples());
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const std::complex<double> w = std::polar (1.0, -twoPi / (double) length);
        for (size_t i = 0; i < n; i += length)
        {
            std::complex<double> wk (1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto u = a[i + k], v = a[i + k + length / 2] * wk;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                wk *= w;
            }
        }
    }
}

// A band spectrogram: third-octave bands from 40 Hz to 16 kHz, frames of 4096 samples every
// 2048, in dB relative to the render's own mean level (so a level change alone is no
// difference), floored 60 dB below the loudest cell so that empty bands do not count.
constexpr int frameSize = 4096;
constexpr int hop = 2048;

std::vector<double> bandSpectrogram (const juce::AudioBuffer<float>& buffer)
{
    std::vector<double> edges;
    for (double f = 40.0 / std::pow (2.0, 1.0 / 6.0); f < 17000.0; f *= std::pow (2.0, 1.0 / 3.0))
        edges.push_back (f);
    const size_t bands = edges.size() - 1;

    std::vector<double> window (frameSize);
    for (int i = 0; i < frameSize; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos (twoPi * i / frameSize);

    std::vector<double> cells;
    std::vector<std::complex<double>> a (frameSize);
    for (int start = settle; start + frameSize <= buffer.getNumSamples(); start += hop)
    {
        for (int i = 0; i < frameSize; ++i)
            a[(size_t) i] = 0.5 * (buffer.getSample (0, start + i) + buffer.getSample (1, start + i)) * window[(size_t) i];
        fft (a);
        for (size_t b = 0; b < bands; ++b)
        {
            const int lo = std::max (1, (int) std::ceil (edges[b] * frameSize / sampleRate));
            const int hi = std::max (lo + 1, (int) std::ceil (edges[b + 1] * frameSize / sampleRate));
            double power = 0.0;
            for (int k = lo; k < hi && k < frameSize / 2; ++k)
                power += std::norm (a[(size_t) k]);
            cells.push_back (10.0 * std::log10 (power / (hi - lo) + 1e-20));
        }
    }

    const double loudest = *std::max_element (cells.begin(), cells.end());
    double mean = 0.0;
    for (auto& c : cells)
    {
        c = std::max (c, loudest - 60.0);
        mean += c;
    }
    mean /= (double) cells.size();
    for (auto& c : cells)
        c -= mean;
    return cells;
}

double spectrogramDistance (const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    const size_t n = std::min (a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        sum += std::abs (a[i] - b[i]);
    return n > 0 ? sum / (double) n : 0.0;
}

// Power of one band per frame (frames of 2048 samples every 1024, channel 0), in dB.
std::vector<double> bandLevels (const juce::AudioBuffer<float>& buffer, double lowHz, double highHz)
{
    constexpr int size = 2048;
    std::vector<double> levels;
    std::vector<std::complex<double>> a (size);
    const int lo = (int) std::ceil (lowHz * size / sampleRate), hi = (int) std::ceil (highHz * size / sampleRate);
    for (int start = settle; start + size <= buffer.getNumSamples(); start += size / 2)
    {
        for (int i = 0; i < size; ++i)
            a[(size_t) i] = buffer.getSample (0, start + i) * (0.5 - 0.5 * std::cos (twoPi * i / size));
        fft (a);
        double power = 0.0;
        for (int k = lo; k < hi; ++k)
            power += std::norm (a[(size_t) k]);
        levels.push_back (10.0 * std::log10 (power + 1e-20));
    }
    return levels;
}

// How far a band's level moves over time: the spread between its 90th and 10th percentile
// frames, in dB. A steady input gives close to 0; a filter or drive that moves gives more.
double bandMovement (const juce::AudioBuffer<float>& buffer, double lowHz, double highHz)
{
    auto levels = bandLevels (buffer, lowHz, highHz);
    std::sort (levels.begin(), levels.end());
    return levels[levels.size() * 9 / 10] - levels[levels.size() / 10];
}

// What the output holds besides a scaled copy of the input, in dB against the output's power:
// 10 log10 (1 - r^2) with r the correlation of the two. A quantiser's error shows here.
double residualShare (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = settle; i < out.getNumSamples(); ++i)
        {
            const double x = in.getSample (c, i), y = out.getSample (c, i);
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
    const double r = xy / std::sqrt (std::max (xx * yy, 1e-30));
    return 10.0 * std::log10 (std::max (1.0 - r * r, 1e-12));
}

// Spectral flatness (geometric over arithmetic mean of the power) between two frequencies,
// averaged over frames: near 0 for a spectrum of lines (harmonics), towards 1 for noise.
double flatness (const juce::AudioBuffer<float>& buffer, double lowHz, double highHz)
{
    constexpr int size = 2048;
    std::vector<std::complex<double>> a (size);
    const int lo = (int) std::ceil (lowHz * size / sampleRate), hi = (int) std::ceil (highHz * size / sampleRate);
    double sum = 0.0;
    int frames = 0;
    for (int start = settle; start + size <= buffer.getNumSamples(); start += size / 2, ++frames)
    {
        for (int i = 0; i < size; ++i)
            a[(size_t) i] = buffer.getSample (0, start + i) * (0.5 - 0.5 * std::cos (twoPi * i / size));
        fft (a);
        double logSum = 0.0, linearSum = 0.0;
        for (int k = lo; k < hi; ++k)
        {
            const double power = std::norm (a[(size_t) k]) + 1e-30;
            logSum += std::log (power);
            linearSum += power;
        }
        sum += std::exp (logSum / (hi - lo)) / (linearSum / (hi - lo));
    }
    return frames > 0 ? sum / frames : 0.0;
}

// ---------------------------------------------------------------------------------------------
// Hosting.

// Restores, as a host does, a saved state that holds the preset's values and names it.
bool applyPreset (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    auto state = componentState (plugin);
    if (state == nullptr)
        return false;
    const auto failure = writePresetValues (plugin, *state, readPresetFile (file));
    if (! failure.empty())
    {
        ADD_FAILURE() << failure;
        return false;
    }
    state->setAttribute ("PresetName", file.getFileNameWithoutExtension().toUpperCase());
    state->setAttribute ("HasPresetBeenModified", "0");
    setComponentState (plugin, *state);
    return true;
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, Material m)
{
    PlayingTransport playHead (sampleRate, bpm);
    plugin.setPlayHead (&playHead);
    plugin.reset();
    juce::AudioBuffer<float> buffer (input (m));
    for (int start = 0; start < renderLength; start += blockSize)
    {
        const int n = std::min (blockSize, renderLength - start);
        playHead.samples = start;
        process (plugin, buffer, start, n);
    }
    plugin.setPlayHead (nullptr);
    return buffer;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), sampleRate, 2, 24, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// ---------------------------------------------------------------------------------------------
// What each preset is for. Loudness against bypass must stay within [low, high] dB on the
// materials it suits; on the others it only has to stay within +-9 dB (no preset may blow up or
// vanish on material it was not made for). Exceptions to +-3 dB carry their reason.

struct Purpose
{
    const char* name;
    int suits;
    double low = -3.0, high = 3.0;
    const char* why = "";
};

const std::vector<Purpose>& purposes()
{
    static const std::vector<Purpose> table {
        { "8BIT MAKER", Bass | Chord },
        { "AUTO-SYNTH", Bass | Drums },
        { "BUILD-UP", All },
        { "Bell Boom", Drums },
        { "CARBONNADE", Bass | Drums },
        { "CLANG", Drums | Chord },
        { "Chaotic Fold", Bass | Chord },
        { "Crispy Destruction", Drums | Chord },
        { "Dirty Cabinet", Chord },
        { "Disto Rythm", Bass | Chord },
        { "ELECTRIC", Bass | Chord },
        { "FOLD", Drums | Chord },
        { "HARD", Drums | Chord },
        { "HARMONICS WARMER", Bass | Chord },
        { "INTERFERENCES", Chord },
        { "LIGHT BITCRUSH", All },
        { "LIGHT CRUNCH", Drums | Chord },
        { "MENACE", Bass | Drums },
        { "MOOD", Chord },
        { "NOISY STEP", Bass | Chord },
        { "Noise Envelope", Drums | Bass },
        { "ONLY THE TOP", Drums | Chord },
        { "PAD WARMER", Chord },
        { "RUMBLE KICK 1", Drums },
        { "RUMBLE KICK 2", Drums },
        { "RYTHMIC FILTER", Bass | Chord },
        { "SCRATCHY", Drums | Chord },
        { "SOUDE", Bass | Chord },
        { "SPICE THAT PERC UP", Drums },
        { "Scratch", Drums | Chord },
        { "Simple Wave", All },
        { "TURNAROUND", Bass | Chord },
        { "Thinner", Bass | Chord, -9.0, 1.0, "takes weight away: it is meant to be quieter where the lows were" },
        { "Two Bells", Chord },
        { "WAVES", Chord },
        { "WUB WUB WUB", Bass },
        { "Warmer", All },
    };
    return table;
}

struct Render
{
    juce::String preset;
    std::array<juce::AudioBuffer<float>, 3> out;
};

// All renders, made once per process: the default state first, then every factory preset.
const std::vector<Render>& renders()
{
    static const std::vector<Render> all = []
    {
        std::vector<Render> result;
        const char* folder = std::getenv ("TARVEL_PRESET_RENDERS");
        const juce::File wavFolder = folder != nullptr ? juce::File (folder) : juce::File();
        if (wavFolder != juce::File())
        {
            wavFolder.createDirectory();
            for (auto m : materials)
                writeWav (wavFolder.getChildFile (juce::String ("input-") + materialName (m) + ".wav"), input (m));
        }

        // TARVEL_PRESET_FOLDER renders another set of preset files (an older pack, say) instead.
        const char* presetFolder = std::getenv ("TARVEL_PRESET_FOLDER");
        auto files = juce::File (presetFolder != nullptr ? presetFolder : TARVEL_FACTORY_PRESETS).findChildFiles (juce::File::findFiles, false, "*.tvprs");
        files.sort();
        std::vector<juce::File> order { juce::File() };
        order.insert (order.end(), files.begin(), files.end());
        for (const auto& file : order)
        {
            auto plugin = loadPlugin (sampleRate, blockSize);
            if (plugin == nullptr)
                return result;
            plugin->prepareToPlay (sampleRate, blockSize);
            Render r;
            r.preset = file == juce::File() ? juce::String ("DEFAULT") : file.getFileNameWithoutExtension();
            if (file != juce::File() && ! applyPreset (*plugin, file))
                continue;
            for (size_t k = 0; k < materials.size(); ++k)
            {
                r.out[k] = render (*plugin, materials[k]);
                if (wavFolder != juce::File())
                    writeWav (wavFolder.getChildFile (r.preset + "-" + materialName (materials[k]) + ".wav"), r.out[k]);
            }
            plugin->releaseResources();
            result.push_back (std::move (r));
        }
        return result;
    }();
    return all;
}
} // namespace

// Loudness, clipping, subsonic energy and finiteness of every preset on every material.
TEST (FactoryPresetSound, EveryPresetStaysWithinItsBounds)
{
    const auto& all = renders();
    ASSERT_EQ (all.size(), 38u);  // the default state and 37 presets
    ASSERT_EQ (purposes().size(), 37u);

    std::array<double, 3> bypass {}, inputSubsonic {};
    for (size_t k = 0; k < materials.size(); ++k)
    {
        bypass[k] = loudness (input (materials[k]));
        inputSubsonic[k] = subsonicShare (input (materials[k]));
    }

    const bool verbose = std::getenv ("TARVEL_PRESET_RENDERS") != nullptr;
    if (verbose)
        for (size_t k = 0; k < materials.size(); ++k)
            std::printf ("input %-6s %.2f LUFS  sub30 %.3f %%\n", materialName (materials[k]), bypass[k], 100.0 * inputSubsonic[k]);
    for (size_t p = 1; p < all.size(); ++p)
    {
        const auto& r = all[p];
        SCOPED_TRACE (r.preset.toStdString());
        const auto purpose = std::find_if (purposes().begin(), purposes().end(),
                                           [&r] (const Purpose& x) { return r.preset == x.name; });
        ASSERT_NE (purpose, purposes().end()) << "no purpose listed";

        for (size_t k = 0; k < materials.size(); ++k)
        {
            SCOPED_TRACE (materialName (materials[k]));
            const auto& out = r.out[k];
            ASSERT_TRUE (allFinite (out));

            const double level = loudness (out) - bypass[k];
            const double clipped = clippedShare (out);
            const double subsonic = subsonicShare (out);
            if (verbose)
                std::printf ("%-20s %-6s %+6.2f dB  clip %6.3f %%  sub30 %6.3f %%\n", r.preset.toRawUTF8(),
                             materialName (materials[k]), level, 100.0 * clipped, 100.0 * subsonic);

            if ((purpose->suits & materials[k]) != 0)
            {
                EXPECT_GE (level, purpose->low) << "quieter than bypass on its own material";
                EXPECT_LE (level, purpose->high) << "louder than bypass on its own material";
            }
            else
            {
                EXPECT_GE (level, -9.0);
                EXPECT_LE (level, 9.0);
            }
            EXPECT_LT (clipped, 0.01);
            EXPECT_LT (subsonic, 0.05);
            EXPECT_LE (subsonic, inputSubsonic[k] + 0.01) << "adds subsonic energy to the input's";
        }
    }
}

// No two presets, and no preset and the default state, sound nearly alike: their band
// spectrograms (level-normalised, over all three materials) differ by at least 2.5 dB on average.
TEST (FactoryPresetSound, PresetsDifferAudiblyFromEachOtherAndFromTheDefault)
{
    const auto& all = renders();
    ASSERT_EQ (all.size(), 38u);

    std::vector<std::array<std::vector<double>, 3>> grams (all.size());
    for (size_t p = 0; p < all.size(); ++p)
        for (size_t k = 0; k < 3; ++k)
            grams[p][k] = bandSpectrogram (all[p].out[k]);

    constexpr double threshold = 2.5;
    const bool verbose = std::getenv ("TARVEL_PRESET_RENDERS") != nullptr;
    for (size_t a = 0; a < all.size(); ++a)
    {
        double nearest = 1e9;
        size_t nearestIndex = a;
        for (size_t b = 0; b < all.size(); ++b)
        {
            if (a == b)
                continue;
            double d = 0.0;
            for (size_t k = 0; k < 3; ++k)
                d += spectrogramDistance (grams[a][k], grams[b][k]) / 3.0;
            if (d < nearest)
            {
                nearest = d;
                nearestIndex = b;
            }
            if (b > a)
            {
                EXPECT_GE (d, threshold) << all[a].preset << " and " << all[b].preset << " sound nearly alike";
            }
        }
        if (verbose)
            std::printf ("%-20s nearest %-20s %.2f dB\n", all[a].preset.toRawUTF8(), all[nearestIndex].preset.toRawUTF8(), nearest);
    }
}

// What some names promise, measured where the material shows it: the movement of a modulated
// preset, the grain a crusher or a noise source adds. A pack once shipped PAD WARMER without
// audible breathing, LIGHT BITCRUSH without grain and Noise Envelope without noise.
TEST (FactoryPresetSound, PresetsDoWhatTheirNamesSay)
{
    enum class Measure
    {
        Movement,       // bandMovement of the band, in dB, at least the threshold
        Residual,       // residualShare, in dB, at least the threshold
        Flatness        // flatness of the band, output minus input, at least the threshold
    };
    struct Promise
    {
        const char* preset;
        Material material;
        Measure measure;
        double lowHz, highHz, threshold;
        const char* what;
    };
    const Promise promises[] {
        { "PAD WARMER", Chord, Measure::Movement, 1000.0, 4000.0, 6.0, "its slow LFO is heard as breathing" },
        { "WAVES", Chord, Measure::Movement, 1000.0, 4000.0, 6.0, "the fold swells and falls" },
        { "MOOD", Chord, Measure::Movement, 500.0, 3000.0, 6.0, "the low-pass sweeps" },
        { "WUB WUB WUB", Chord, Measure::Movement, 500.0, 3000.0, 15.0, "the low-pass wobbles on the beat" },
        { "RYTHMIC FILTER", Chord, Measure::Movement, 1000.0, 5000.0, 15.0, "the filter steps in sixteenths" },
        { "TURNAROUND", Chord, Measure::Movement, 1000.0, 4000.0, 6.0, "the table and the filter turn round" },
        { "LIGHT BITCRUSH", Chord, Measure::Residual, 0.0, 0.0, -17.0, "the steps are heard as grain" },
        { "Noise Envelope", Bass, Measure::Flatness, 3000.0, 10000.0, 0.15, "loud notes turn into noise" },
    };

    const auto& all = renders();
    ASSERT_EQ (all.size(), 38u);
    const bool verbose = std::getenv ("TARVEL_PRESET_RENDERS") != nullptr;
    for (const auto& promise : promises)
    {
        SCOPED_TRACE (promise.preset);
        const auto found = std::find_if (all.begin(), all.end(), [&promise] (const Render& r) { return r.preset == promise.preset; });
        ASSERT_NE (found, all.end());
        const size_t k = (size_t) (std::find (materials.begin(), materials.end(), promise.material) - materials.begin());
        const auto& out = found->out[k];
        const auto& in = input (promise.material);

        double value = 0.0, dry = 0.0;
        switch (promise.measure)
        {
            case Measure::Movement:
                value = bandMovement (out, promise.lowHz, promise.highHz);
                dry = bandMovement (in, promise.lowHz, promise.highHz);
                break;
            case Measure::Residual:
                value = residualShare (out, in);
                break;
            case Measure::Flatness:
                value = flatness (out, promise.lowHz, promise.highHz) - flatness (in, promise.lowHz, promise.highHz);
                break;
        }
        if (verbose)
            std::printf ("%-20s %-6s %.3f (input %.3f)\n", promise.preset, materialName (promise.material), value, dry);
        EXPECT_GE (value - dry, promise.threshold) << promise.what;
    }
}
