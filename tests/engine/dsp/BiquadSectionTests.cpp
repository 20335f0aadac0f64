#include "engine/dsp/BiquadSection.h"
#include "engine/dsp/BiquadSectionDetail.h"
#include "engine/dsp/VectorLevel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;

struct NamedDesign
{
    const char* name;
    int type;
    float f0, resonance, gain;
};

const NamedDesign kDesigns[] = {
    { "low-pass 1 kHz", BiquadFilterType::LowPass, 1000.0f, -3.0f, 0.0f },
    { "high-pass 20 Hz", BiquadFilterType::HighPass, 20.0f, -3.0f, 0.0f },
    { "bell 300 Hz -12 dB", BiquadFilterType::Bell, 300.0f, 6.0f, -12.0f },
    { "notch 5 kHz", BiquadFilterType::Notch, 5000.0f, 0.0f, 0.0f },
    { "resonant low-pass 15 kHz", BiquadFilterType::LowPass, 15000.0f, 18.0f, 0.0f },
};
constexpr int kDesignCount = (int) (sizeof (kDesigns) / sizeof (kDesigns[0]));

// Lengths of consecutive calls: partial blocks, exact blocks and long runs.
const int kLengths[] = { 1, 15, 16, 17, 64, 100, 4096 };

int totalLength()
{
    int n = 0;
    for (const int length : kLengths)
        n += length;
    return n;
}

struct Signal
{
    const char* name;
    std::vector<float> samples;
};

// The signals of one channel; the other channel gets them reversed in time, so the two differ.
std::vector<Signal> makeSignals()
{
    const int n = totalLength();
    std::uint32_t seed = 12345u;
    std::vector<float> noise ((size_t) n);
    for (auto& x : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        x = (float) (seed >> 8) / 8388608.0f - 1.0f;
    }

    std::vector<Signal> signals;
    signals.push_back ({ "noise", noise });
    signals.push_back ({ "DC", std::vector<float> ((size_t) n, 0.75f) });

    std::vector<float> impulses ((size_t) n, 0.0f);
    for (int i = 0; i < n; i += 37)
        impulses[(size_t) i] = 1.0f;
    signals.push_back ({ "impulses", impulses });

    // The non-finite samples sit inside blocks, at a block's first and last sample, and in a
    // partial block at the end of a call.
    std::vector<float> withNaN = noise;
    for (const int at : { 20, 49, 113, 900 })
        withNaN[(size_t) at] = std::numeric_limits<float>::quiet_NaN();
    signals.push_back ({ "noise with NaNs", withNaN });

    std::vector<float> withInfinity = noise;
    withInfinity[21] = std::numeric_limits<float>::infinity();
    withInfinity[64] = -std::numeric_limits<float>::infinity();
    withInfinity[3000] = std::numeric_limits<float>::infinity();
    signals.push_back ({ "noise with infinities", withInfinity });

    std::vector<float> denormals ((size_t) n);
    for (int i = 0; i < n; ++i)
        denormals[(size_t) i] = noise[(size_t) i] * 1.0e-39f;
    signals.push_back ({ "denormals", denormals });

    signals.push_back ({ "silence", std::vector<float> ((size_t) n, 0.0f) });

    // Zeros of both signs: the sign of a zero output depends on every term added to it.
    std::vector<float> signedZeros ((size_t) n);
    for (int i = 0; i < n; ++i)
        signedZeros[(size_t) i] = (i / 3) % 2 == 0 ? -0.0f : 0.0f;
    signals.push_back ({ "signed zeros", signedZeros });
    return signals;
}

// Everything a run leaves: every output sample and the state words after each call.
struct RunResult
{
    std::vector<float> outputs;
    std::vector<float> states;
};

struct Shape
{
    int channels, sections;
};

// Runs the signal through a cascade in calls of kLengths, with the design of the call picked by
// designOf; no variant means processBiquadCascade's own choice. Non-finite states are cleared
// between calls, as the filters do, so that a NaN does not leave the rest of the run silent.
template <typename DesignOf>
RunResult run (std::optional<BiquadCascadeVariant> variant, Shape shape, const std::vector<float>& signal, DesignOf designOf)
{
    const int n = (int) signal.size();
    std::vector<std::vector<float>> channels ((size_t) shape.channels);
    for (int c = 0; c < shape.channels; ++c)
    {
        channels[(size_t) c] = signal;
        if (c == 1)
            channels[(size_t) c].assign (signal.rbegin(), signal.rend());
    }

    std::vector<float> memory ((size_t) (2 * shape.channels * shape.sections));
    for (size_t k = 0; k < memory.size(); ++k)
        memory[k] = 0.25f - 0.125f * (float) k;
    std::vector<float*> states;
    for (size_t k = 0; k < memory.size(); k += 2)
        states.push_back (memory.data() + k);

    RunResult result;
    int at = 0, call = 0;
    for (const int length : kLengths)
    {
        std::vector<float*> buffers;
        for (auto& channel : channels)
            buffers.push_back (channel.data() + at);
        const BiquadSectionDesign& design = designOf (call);
        if (variant)
            processBiquadCascade (*variant, design, shape.sections, shape.channels, states.data(), buffers.data(), length);
        else
            processBiquadCascade (design, shape.sections, shape.channels, states.data(), buffers.data(), length);

        result.states.insert (result.states.end(), memory.begin(), memory.end());
        for (size_t k = 0; k < memory.size(); k += 2)
            if (! std::isfinite (memory[k]) || ! std::isfinite (memory[k + 1]))
                memory[k] = memory[k + 1] = 0.0f;
        at += length;
        ++call;
    }
    EXPECT_EQ (at, n);
    for (const auto& channel : channels)
        result.outputs.insert (result.outputs.end(), channel.begin(), channel.end());
    return result;
}

std::vector<BiquadSectionDesign> makeDesigns()
{
    std::vector<BiquadSectionDesign> designs ((size_t) kDesignCount);
    for (int d = 0; d < kDesignCount; ++d)
    {
        BiquadCoefficients c;
        c.sampleRate = (float) kSampleRate;
        c.compute (kDesigns[d].f0, kDesigns[d].resonance, kDesigns[d].gain, kDesigns[d].type);
        designs[(size_t) d].set (c);
    }
    return designs;
}

// The first word whose bits differ, or -1.
int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint32_t> (a[i]) != std::bit_cast<std::uint32_t> (b[i]))
            return (int) i;
    return -1;
}

// How closely a candidate's run must follow a reference run.
enum class Agreement
{
    bits,    // the same bits, word for word
    rounding // the same non-finite words; finite words as close as each is to the exact filter
};

// The first word where the runs disagree, or -1. The variants differ in rounding only: the
// AVX-512 and AVX2 ones sum the outputs in float and fuse their multiply-adds, and all keep the
// state that carries from block to block in double, so no difference grows. A state word must
// come as close as its own size allows. An output may also be off by a small share of the run's
// level (levelShare of its largest finite word): summed in float, an output rounds terms as large
// as what the filter takes away (the low end, for a low cut-off), which can be many times the
// output itself.
int firstDisagreement (const std::vector<float>& actual, const std::vector<float>& expected, Agreement agreement, double levelShare = 0.0)
{
    if (agreement == Agreement::bits)
        return firstDifference (actual, expected);
    if (actual.size() != expected.size())
        return 0;
    double level = 0.0;
    for (const float e : expected)
        if (std::isfinite (e))
            level = std::max (level, (double) std::abs (e));
    for (size_t i = 0; i < actual.size(); ++i)
    {
        const float a = actual[i], e = expected[i];
        if (std::isfinite (e) != std::isfinite (a) || std::isnan (e) != std::isnan (a))
            return (int) i;
        if (std::isinf (e) && a != e)
            return (int) i;
        if (std::isfinite (e) && std::abs ((double) a - (double) e) > 1.0e-5 * (1.0 + std::abs ((double) e)) + levelShare * level)
            return (int) i;
    }
    return -1;
}

// -90 dB: how far below the run's level the outputs' rounding stays.
constexpr double kOutputLevelShare = 3.16e-5;

// Every design alone, then one that changes with every call (the memory carries over), for every
// signal and shape: the candidate must leave what the reference variant leaves.
void expectAgreement (std::optional<BiquadCascadeVariant> candidate, BiquadCascadeVariant reference, Agreement agreement)
{
    const Shape shapes[] = { { 1, 1 }, { 1, 2 }, { 2, 1 }, { 2, 2 }, { 2, 3 } };
    const auto designs = makeDesigns();
    const auto signals = makeSignals();

    for (int sequence = 0; sequence <= kDesignCount; ++sequence)
    {
        const bool changing = sequence == kDesignCount;
        const auto designOf = [&] (int call) -> const BiquadSectionDesign&
        {
            return designs[(size_t) (changing ? call % kDesignCount : sequence)];
        };
        const std::string designName = changing ? "a new design every call" : kDesigns[sequence].name;

        for (const auto& signal : signals)
            for (const auto shape : shapes)
            {
                const RunResult expected = run (reference, shape, signal.samples, designOf);
                const RunResult actual = run (candidate, shape, signal.samples, designOf);
                const std::string where = designName + ", " + signal.name + ", " + std::to_string (shape.channels) + " channel(s), "
                                          + std::to_string (shape.sections) + " section(s)";

                const int output = firstDisagreement (actual.outputs, expected.outputs, agreement, kOutputLevelShare);
                ASSERT_EQ (output, -1) << where << ": output word " << output << " is " << actual.outputs[(size_t) output] << ", not "
                                       << expected.outputs[(size_t) output];
                const int state = firstDisagreement (actual.states, expected.states, agreement);
                ASSERT_EQ (state, -1) << where << ": state word " << state << " is " << actual.states[(size_t) state] << ", not "
                                      << expected.states[(size_t) state];
            }
    }
}

// The variant processBiquadCascade picks on this processor.
BiquadCascadeVariant chosenVariant()
{
    if (isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide512))
        return BiquadCascadeVariant::wide512;
    if (isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide256))
        return BiquadCascadeVariant::wide256;
    return BiquadCascadeVariant::portable;
}

const char* nameOf (BiquadCascadeVariant variant)
{
    switch (variant)
    {
        case BiquadCascadeVariant::portable: return "portable";
        case BiquadCascadeVariant::wide512: return "wide512";
        case BiquadCascadeVariant::wide256: return "wide256";
    }
    return "?";
}

constexpr BiquadCascadeVariant kVariants[] = { BiquadCascadeVariant::portable, BiquadCascadeVariant::wide512, BiquadCascadeVariant::wide256 };
} // namespace

TEST (BiquadCascade, PortableVariantIsAlwaysAvailable)
{
    EXPECT_TRUE (isBiquadCascadeVariantAvailable (BiquadCascadeVariant::portable));
}

// The filters call the cascade without naming a variant: they get the bits of the variant chosen.
TEST (BiquadCascade, DefaultChoiceGivesTheBitsOfTheChosenVariant)
{
    expectAgreement (std::nullopt, chosenVariant(), Agreement::bits);
}

namespace
{
// Why a variant does not run here: the level in use was capped below it (TARVEL_VECTOR_LEVEL), or
// the processor (as this build sees it) has no such level.
std::string whyUnavailable (VectorLevel needed, const char* what)
{
    if ((int) supportedVectorLevel() >= (int) needed)
        return std::string ("the vector level is capped at ") + vectorLevelName (activeVectorLevel()) + ", below " + what;
    return std::string ("the processor has no ") + what;
}
} // namespace

// The AVX-512 variant agrees with the portable one but for the rounding, and on every non-finite
// sample.
TEST (BiquadCascade, Wide512FollowsThePortableVariantToWithinRounding)
{
    if (! isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide512))
        GTEST_SKIP() << whyUnavailable (VectorLevel::avx512, "AVX-512");
    expectAgreement (BiquadCascadeVariant::wide512, BiquadCascadeVariant::portable, Agreement::rounding);
}

TEST (BiquadCascade, Wide256FollowsThePortableVariantToWithinRounding)
{
    if (! isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide256))
        GTEST_SKIP() << whyUnavailable (VectorLevel::avx2, "AVX2 with fused multiply-adds");
    expectAgreement (BiquadCascadeVariant::wide256, BiquadCascadeVariant::portable, Agreement::rounding);
}

// The AVX2 variant computes every lane of the AVX-512 one with the same operations.
TEST (BiquadCascade, Wide256GivesTheBitsOfWide512)
{
    if (! isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide512) || ! isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide256))
        GTEST_SKIP() << whyUnavailable (VectorLevel::avx512, "AVX-512");
    expectAgreement (BiquadCascadeVariant::wide256, BiquadCascadeVariant::wide512, Agreement::bits);
}

// Zero outputs keep the sign the AVX-512 step gives them: a block of zeros from a state of zeros,
// where one input of the block's second half (which outputs 0-7 do not hear) flips the sign of
// those outputs, or a tiny input leaves them zero, through every shape the cascade groups blocks
// in.
TEST (BiquadCascade, Wide256GivesTheSignsOfZeroOutputsOfWide512)
{
    if (! isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide512) || ! isBiquadCascadeVariantAvailable (BiquadCascadeVariant::wide256))
        GTEST_SKIP() << whyUnavailable (VectorLevel::avx512, "AVX-512");
    constexpr int kLength = 48;
    struct Case
    {
        const char* name;
        float state, rest;
        int at;
        float value;
    };
    const Case cases[] = {
        { "all -0", -0.0f, -0.0f, 0, -0.0f },
        { "all +0", 0.0f, 0.0f, 0, 0.0f },
        { "-0 but input 8 +0", -0.0f, -0.0f, 8, 0.0f },
        { "-0 but input 15 +0", -0.0f, -0.0f, 15, 0.0f },
        { "-0 but input 12 tiny", -0.0f, -0.0f, 12, 1.0e-38f },
        { "-0 but input 3 +0", -0.0f, -0.0f, 3, 0.0f },
        { "+0 state, -0 inputs", 0.0f, -0.0f, 0, -0.0f },
        { "-0 but input 40 +0", -0.0f, -0.0f, 40, 0.0f },
    };
    const Shape shapes[] = { { 1, 1 }, { 1, 2 }, { 2, 1 }, { 2, 2 } };
    const auto designs = makeDesigns();

    for (const auto& design : designs)
        for (const auto& zeroCase : cases)
            for (const auto shape : shapes)
            {
                RunResult results[2];
                const BiquadCascadeVariant variants[2] = { BiquadCascadeVariant::wide512, BiquadCascadeVariant::wide256 };
                for (int v = 0; v < 2; ++v)
                {
                    std::vector<std::vector<float>> channels ((size_t) shape.channels, std::vector<float> (kLength, zeroCase.rest));
                    channels[0][(size_t) zeroCase.at] = zeroCase.value;
                    std::vector<float> memory ((size_t) (2 * shape.channels * shape.sections), zeroCase.state);
                    std::vector<float*> states, buffers;
                    for (size_t k = 0; k < memory.size(); k += 2)
                        states.push_back (memory.data() + k);
                    for (auto& channel : channels)
                        buffers.push_back (channel.data());
                    processBiquadCascade (variants[v], design, shape.sections, shape.channels, states.data(), buffers.data(), kLength);
                    for (const auto& channel : channels)
                        results[v].outputs.insert (results[v].outputs.end(), channel.begin(), channel.end());
                    results[v].states = memory;
                }
                const std::string where = std::string (zeroCase.name) + ", " + std::to_string (shape.channels) + " channel(s), "
                                          + std::to_string (shape.sections) + " section(s)";
                const int output = firstDifference (results[1].outputs, results[0].outputs);
                ASSERT_EQ (output, -1) << where << ": output word " << output << " is " << results[1].outputs[(size_t) output] << ", not "
                                       << results[0].outputs[(size_t) output];
                ASSERT_EQ (firstDifference (results[1].states, results[0].states), -1) << where;
            }
}

// The comparisons above are only worth something if the runs really filter: the portable run of
// the noise, call by call with its state kept in float between calls, stays close to a plain
// recursion in double precision.
TEST (BiquadCascade, PortableRunFollowsThePlainRecursion)
{
    const auto designs = makeDesigns();
    const auto signals = makeSignals();
    const std::vector<float>& noise = signals[0].samples;
    const RunResult result = run (BiquadCascadeVariant::portable, { 1, 1 }, noise, [&] (int) -> const BiquadSectionDesign& { return designs[0]; });

    BiquadCoefficients c;
    c.sampleRate = (float) kSampleRate;
    c.compute (kDesigns[0].f0, kDesigns[0].resonance, kDesigns[0].gain, kDesigns[0].type);
    double z1 = 0.25, z2 = 0.125;
    int at = 0;
    for (const int length : kLengths)
    {
        for (int i = at; i < at + length; ++i)
        {
            const double in = noise[(size_t) i];
            const double y = (double) c.b0 * in + z1;
            z1 = (double) c.b1 * in - (double) c.a1 * y + z2;
            z2 = (double) c.b2 * in - (double) c.a2 * y;
            ASSERT_NEAR (result.outputs[(size_t) i], y, 1.0e-5 + 1.0e-5 * std::abs (y)) << "sample " << i;
        }
        // The cascade keeps its state in float between calls.
        z1 = (float) z1;
        z2 = (float) z2;
        at += length;
    }
}

// Every variant, for every design from a low cut-off to a resonant one near Nyquist, two sections
// and two channels: each section of each channel stays close to the plain recursion in double
// precision, its state kept in float between calls as the cascade keeps it.
TEST (BiquadCascade, EveryVariantFollowsThePlainRecursionForEveryDesign)
{
    const auto designs = makeDesigns();
    const auto signals = makeSignals();
    const std::vector<float>& noise = signals[0].samples;
    const Shape shape { 2, 2 };

    for (const auto variant : kVariants)
    {
        if (! isBiquadCascadeVariantAvailable (variant))
            continue;
        for (int d = 0; d < kDesignCount; ++d)
        {
            const RunResult result = run (variant, shape, noise, [&] (int) -> const BiquadSectionDesign& { return designs[(size_t) d]; });

            BiquadCoefficients c;
            c.sampleRate = (float) kSampleRate;
            c.compute (kDesigns[d].f0, kDesigns[d].resonance, kDesigns[d].gain, kDesigns[d].type);
            const int n = (int) noise.size();
            for (int channel = 0; channel < shape.channels; ++channel)
            {
                std::vector<double> x ((size_t) n);
                for (int i = 0; i < n; ++i)
                    x[(size_t) i] = channel == 0 ? noise[(size_t) i] : noise[(size_t) (n - 1 - i)];
                for (int section = 0; section < shape.sections; ++section)
                {
                    // The run's starting memory: 0.25 - 0.125 k for state word pair k.
                    const int k = channel * shape.sections + section;
                    double z1 = 0.25 - 0.125 * (2 * k), z2 = 0.25 - 0.125 * (2 * k + 1);
                    int at = 0;
                    for (const int length : kLengths)
                    {
                        for (int i = at; i < at + length; ++i)
                        {
                            const double in = x[(size_t) i];
                            const double y = (double) c.b0 * in + z1;
                            z1 = (double) c.b1 * in - (double) c.a1 * y + z2;
                            z2 = (double) c.b2 * in - (double) c.a2 * y;
                            // The next section reads what this one wrote: a float.
                            x[(size_t) i] = (float) y;
                        }
                        z1 = (float) z1;
                        z2 = (float) z2;
                        at += length;
                    }
                }
                for (int i = 0; i < n; ++i)
                {
                    const double expected = x[(size_t) i];
                    ASSERT_NEAR (result.outputs[(size_t) (channel * n + i)], expected, 1.0e-5 + 1.0e-5 * std::abs (expected))
                        << nameOf (variant) << ", " << kDesigns[d].name << ", channel "
                        << channel << ", sample " << i;
                }
            }
        }
    }
}

// A low cut-off takes a constant away in every variant: what stays, once the filter has settled,
// is rounding no larger than the constant's own (about 2^-24 of it), not the rounding of the large
// terms that cancel in each output's sum near DC.
TEST (BiquadCascade, EveryVariantTakesAConstantAwayThroughALowCutOff)
{
    constexpr int kCall = 512, kCalls = 96; // one second at 48 kHz
    BiquadCoefficients c;
    c.sampleRate = (float) kSampleRate;
    c.compute (20.0f, -3.0f, 0.0f, BiquadFilterType::HighPass);
    BiquadSectionDesign design;
    design.set (c);

    for (const auto variant : kVariants)
    {
        if (! isBiquadCascadeVariantAvailable (variant))
            continue;
        std::vector<float> memory (8, 0.0f);
        float* states[4] = { memory.data(), memory.data() + 2, memory.data() + 4, memory.data() + 6 };
        std::vector<float> left ((size_t) kCall), right ((size_t) kCall);
        double largest = 0.0;
        for (int call = 0; call < kCalls; ++call)
        {
            std::fill (left.begin(), left.end(), 0.75f);
            std::fill (right.begin(), right.end(), -0.3f);
            float* buffers[2] = { left.data(), right.data() };
            processBiquadCascade (variant, design, 2, 2, states, buffers, kCall);
            if (call >= kCalls / 2)
                for (int i = 0; i < kCall; ++i)
                    largest = std::max ({ largest, (double) std::abs (left[(size_t) i]), (double) std::abs (right[(size_t) i]) });
        }
        EXPECT_LT (largest, 2.0e-7) << nameOf (variant);
    }
}

// Two channels in the same or overlapping memory are filtered one after the other, section by
// section, each block of the second channel reading what the first left there.
TEST (BiquadCascade, OverlappingChannelsGiveThePortableBits)
{
    const auto designs = makeDesigns();
    const auto signals = makeSignals();
    const std::vector<float>& noise = signals[0].samples;

    for (const auto variant : { BiquadCascadeVariant::wide512, BiquadCascadeVariant::wide256 })
    {
        if (! isBiquadCascadeVariantAvailable (variant))
            continue;
        for (const int offset : { 0, 5, 16, 63 })
            for (const int sections : { 1, 2 })
            {
                std::vector<float> results[2];
                std::vector<float> memories[2];
                const BiquadCascadeVariant variants[2] = { BiquadCascadeVariant::portable, variant };
                for (int v = 0; v < 2; ++v)
                {
                    std::vector<float> x (noise.begin(), noise.begin() + 200);
                    memories[v].assign (8, 0.0f);
                    float* states[4] = { memories[v].data(), memories[v].data() + 2, memories[v].data() + 4, memories[v].data() + 6 };
                    float* buffers[2] = { x.data(), x.data() + offset };
                    processBiquadCascade (variants[v], designs[2], sections, 2, states, buffers, 128);
                    results[v] = x;
                }
                const std::string where = std::string (nameOf (variant)) + ", offset " + std::to_string (offset) + ", "
                                          + std::to_string (sections) + " section(s)";
                EXPECT_EQ (firstDifference (results[1], results[0]), -1) << where;
                EXPECT_EQ (firstDifference (memories[1], memories[0]), -1) << where;
            }
    }
}

// Reading the input from other memory leaves the bits filtering in place leaves, in every variant,
// for every shape, over whole blocks and a partial one, with non-finite samples on the way; the
// input is not written.
TEST (BiquadCascade, SeparateInputsGiveTheInPlaceBits)
{
    const auto designs = makeDesigns();
    const auto signals = makeSignals();
    const Shape shapes[] = { { 1, 1 }, { 1, 2 }, { 2, 1 }, { 2, 2 }, { 2, 3 } };
    const int n = 16 * 5 + 7;

    for (const auto variant : kVariants)
    {
        if (! isBiquadCascadeVariantAvailable (variant))
            continue;
        for (const int signal : { 0, 3, 4 }) // noise, noise with NaNs, noise with infinities
            for (const auto shape : shapes)
            {
                std::vector<std::vector<float>> inPlace ((size_t) shape.channels), inputs ((size_t) shape.channels),
                    outputs ((size_t) shape.channels, std::vector<float> ((size_t) n, 123.0f));
                for (int c = 0; c < shape.channels; ++c)
                {
                    const auto& source = signals[(size_t) signal].samples;
                    inPlace[(size_t) c].assign (source.begin() + 10 * c, source.begin() + 10 * c + n);
                    inputs[(size_t) c] = inPlace[(size_t) c];
                }
                std::vector<float> memoryA ((size_t) (2 * shape.channels * shape.sections), 0.1f), memoryB = memoryA;
                std::vector<float*> statesA, statesB, bufferA, bufferB;
                std::vector<const float*> inputB;
                for (size_t k = 0; k < memoryA.size(); k += 2)
                {
                    statesA.push_back (memoryA.data() + k);
                    statesB.push_back (memoryB.data() + k);
                }
                for (int c = 0; c < shape.channels; ++c)
                {
                    bufferA.push_back (inPlace[(size_t) c].data());
                    bufferB.push_back (outputs[(size_t) c].data());
                    inputB.push_back (inputs[(size_t) c].data());
                }
                processBiquadCascade (variant, designs[4], shape.sections, shape.channels, statesA.data(), bufferA.data(), n);
                processBiquadCascade (variant, designs[4], shape.sections, shape.channels, statesB.data(), inputB.data(), bufferB.data(), n);

                const std::string where = std::string (nameOf (variant)) + ", "
                                          + signals[(size_t) signal].name + ", " + std::to_string (shape.channels) + " channel(s), "
                                          + std::to_string (shape.sections) + " section(s)";
                for (int c = 0; c < shape.channels; ++c)
                {
                    EXPECT_EQ (firstDifference (outputs[(size_t) c], inPlace[(size_t) c]), -1) << where << ", channel " << c;
                    const auto& source = signals[(size_t) signal].samples;
                    EXPECT_EQ (firstDifference (inputs[(size_t) c], std::vector<float> (source.begin() + 10 * c, source.begin() + 10 * c + n)), -1)
                        << where << ": the input was written";
                }
                EXPECT_EQ (firstDifference (memoryB, memoryA), -1) << where;
            }
    }
}

// A run of designs, one every interval samples, gives what one call per design gives with the
// state pairs holding a non-finite word cleared after each call, as the filters clear them: for
// every variant and shape, intervals of whole blocks and of parts of blocks, runs whose last design
// has whole blocks, only a few samples, or all its samples, from separate inputs or in place, and
// runs that change design at every interval or hold each one for a few (as settings that hold
// still do, the same design given again).
TEST (BiquadCascade, RunOfDesignsGivesTheBitsOfOneCallPerDesign)
{
    const auto designs = makeDesigns();
    const auto signals = makeSignals();
    const Shape shapes[] = { { 1, 1 }, { 1, 2 }, { 2, 1 }, { 2, 2 }, { 2, 3 }, { 10, 2 } };
    struct Case
    {
        int interval, length;
    };
    const Case cases[] = { { 64, 512 }, { 64, 520 }, { 64, 200 }, { 16, 100 }, { 48, 500 }, { 40, 300 }, { 1000, 333 }, { 64, 32 } };

    for (const auto variant : kVariants)
    {
        if (! isBiquadCascadeVariantAvailable (variant))
            continue;
        for (const int signal : { 0, 1, 3, 4 }) // noise, DC, noise with NaNs, noise with infinities
            for (const auto shape : shapes)
                for (const auto [interval, n] : cases)
                    for (const bool inPlace : { true, false })
                        for (const int held : { 1, 3 })
                        {
                            const int count = (n + interval - 1) / interval;
                            std::vector<const BiquadSectionDesign*> run;
                            for (int t = 0; t < count; ++t)
                                run.push_back (&designs[(size_t) ((t / held * 3 + 1) % kDesignCount)]);

                            const auto& source = signals[(size_t) signal].samples;
                            std::vector<std::vector<float>> inputs ((size_t) shape.channels), expected, actual;
                            for (int c = 0; c < shape.channels; ++c)
                                inputs[(size_t) c].assign (source.begin() + 7 * c, source.begin() + 7 * c + n);
                            expected = inputs;
                            actual = inPlace ? inputs : std::vector<std::vector<float>> ((size_t) shape.channels, std::vector<float> ((size_t) n, 5.0f));

                            std::vector<float> expectedMemory ((size_t) (2 * shape.channels * shape.sections));
                            for (size_t k = 0; k < expectedMemory.size(); ++k)
                                expectedMemory[k] = 0.3f - 0.1f * (float) k;
                            std::vector<float> actualMemory = expectedMemory;
                            std::vector<float*> expectedStates, actualStates, expectedBuffers, actualBuffers;
                            std::vector<const float*> actualInputs;
                            for (size_t k = 0; k < expectedMemory.size(); k += 2)
                            {
                                expectedStates.push_back (expectedMemory.data() + k);
                                actualStates.push_back (actualMemory.data() + k);
                            }
                            for (int c = 0; c < shape.channels; ++c)
                            {
                                expectedBuffers.push_back (expected[(size_t) c].data());
                                actualBuffers.push_back (actual[(size_t) c].data());
                                actualInputs.push_back (inPlace ? actual[(size_t) c].data() : inputs[(size_t) c].data());
                            }

                            for (int t = 0; t < count; ++t)
                            {
                                std::vector<float*> at;
                                for (auto* buffer : expectedBuffers)
                                    at.push_back (buffer + t * interval);
                                processBiquadCascade (variant, *run[(size_t) t], shape.sections, shape.channels, expectedStates.data(), at.data(),
                                                      std::min (interval, n - t * interval));
                                for (size_t k = 0; k < expectedMemory.size(); k += 2)
                                    if (! std::isfinite (expectedMemory[k]) || ! std::isfinite (expectedMemory[k + 1]))
                                        expectedMemory[k] = expectedMemory[k + 1] = 0.0f;
                            }
                            processBiquadCascadeRun (variant, run.data(), interval, shape.sections, shape.channels, actualStates.data(),
                                                     actualInputs.data(), actualBuffers.data(), n);

                            const std::string where = std::string (nameOf (variant)) + ", " + signals[(size_t) signal].name + ", "
                                                      + std::to_string (shape.channels) + " channel(s), " + std::to_string (shape.sections)
                                                      + " section(s), interval " + std::to_string (interval) + ", " + std::to_string (n)
                                                      + " samples" + (inPlace ? ", in place" : "") + ", each design held "
                                                      + std::to_string (held);
                            for (int c = 0; c < shape.channels; ++c)
                                ASSERT_EQ (firstDifference (actual[(size_t) c], expected[(size_t) c]), -1) << where << ", channel " << c;
                            ASSERT_EQ (firstDifference (actualMemory, expectedMemory), -1) << where;
                        }
    }
}

// A stereo pair of two sections runs with the second section two samples behind the first, four
// lanes at a time (where the vector level has them; built here for the standard level too). For every filter type, every length from 1 to 300 and a state carried from
// call to call, each channel must get the bits of the plain recursion run section by section,
// from the pair function itself and from the portable cascade (which keeps the state in float
// between calls). The input holds a NaN and an infinity, which must reach the same outputs.
TEST (BiquadCascade, TwoSectionPairGivesTheBitsOfTheRecursionSectionBySection)
{
    const auto sameBits = [] (float a, float b)
    { return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b) || (std::isnan (a) && std::isnan (b)); };

    for (int type = BiquadFilterType::LowPass; type <= BiquadFilterType::AllPass; ++type)
    {
        BiquadCoefficients c;
        c.sampleRate = (float) kSampleRate;
        c.compute (700.0f + 300.0f * (float) type, 9.0f, 6.0f, type);
        BiquadSectionDesign design;
        design.set (c);
        const BiquadSectionDetail::Taps taps { design.b0, design.b1, design.b2, design.a1, design.a2 };

        std::uint32_t seed = 777u + (std::uint32_t) type;
        // Pair function: states in double throughout. Reference: the same in plain recursions.
        BiquadSectionDetail::DoublePair z1[2] = { { 0.25, -0.5 }, { 0.125, 0.0625 } }, z2[2] = { { -0.03, 0.02 }, { 0.01, -0.04 } };
        BiquadSectionDetail::DoublePair s1[2] = { z1[0], z1[1] }, s2[2] = { z2[0], z2[1] }; // the skewed steps called directly
        double r1[2][2] = { { 0.25, -0.5 }, { 0.125, 0.0625 } }, r2[2][2] = { { -0.03, 0.02 }, { 0.01, -0.04 } }; // [section][channel]
        // Portable cascade: states in float between calls, states[channel * 2 + section].
        float cascadeStates[4][2] = { { 0.5f, -0.25f }, { 0.125f, 0.0f }, { -0.75f, 0.5f }, { 0.0f, 0.375f } };
        float referenceStates[4][2];
        std::memcpy (referenceStates, cascadeStates, sizeof (cascadeStates));

        for (int n = 1; n <= 300; ++n)
        {
            std::vector<float> input[2];
            for (auto& channel : input)
            {
                channel.resize ((size_t) n);
                for (auto& x : channel)
                {
                    seed = seed * 1664525u + 1013904223u;
                    x = (float) (seed >> 8) / 8388608.0f - 1.0f;
                }
            }
            if (n == 150)
                input[0][70] = std::numeric_limits<float>::quiet_NaN();
            if (n == 151)
                input[1][150] = std::numeric_limits<float>::infinity();

            std::vector<float> skewed[2] = { input[0], input[1] }, pair[2] = { input[0], input[1] }, cascade[2] = { input[0], input[1] }, reference[2] = { input[0], input[1] },
                               cascadeReference[2] = { input[0], input[1] };
            BiquadSectionDetail::skewedPairRecursion (taps, s1, s2, skewed[0].data(), skewed[1].data(), n);
            BiquadSectionDetail::twoSectionPair (taps, z1, z2, pair[0].data(), pair[1].data(), n);
            float* states[4] = { cascadeStates[0], cascadeStates[1], cascadeStates[2], cascadeStates[3] };
            float* buffers[2] = { cascade[0].data(), cascade[1].data() };
            processBiquadCascade (BiquadCascadeVariant::portable, design, 2, 2, states, buffers, n);

            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 2; ++s)
                {
                    BiquadSectionDetail::recursion (design, r1[s][ch], r2[s][ch], reference[ch].data(), n);
                    float* state = referenceStates[ch * 2 + s];
                    double w1 = state[0], w2 = state[1];
                    BiquadSectionDetail::recursion (design, w1, w2, cascadeReference[ch].data(), n);
                    state[0] = (float) w1;
                    state[1] = (float) w2;
                }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_TRUE (sameBits (skewed[ch][(size_t) i], reference[ch][(size_t) i]))
                        << "skewed steps, type " << type << ", length " << n << ", channel " << ch << ", sample " << i;
                    ASSERT_TRUE (sameBits (pair[ch][(size_t) i], reference[ch][(size_t) i]))
                        << "type " << type << ", length " << n << ", channel " << ch << ", sample " << i;
                    ASSERT_TRUE (sameBits (cascade[ch][(size_t) i], cascadeReference[ch][(size_t) i]))
                        << "portable cascade, type " << type << ", length " << n << ", channel " << ch << ", sample " << i;
                }
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 2; ++s)
                {
                    ASSERT_EQ (std::bit_cast<std::uint64_t> (z1[s][ch]), std::bit_cast<std::uint64_t> (r1[s][ch])) << type << " " << n;
                    ASSERT_EQ (std::bit_cast<std::uint64_t> (s1[s][ch]), std::bit_cast<std::uint64_t> (r1[s][ch])) << type << " " << n;
                    ASSERT_EQ (std::bit_cast<std::uint64_t> (s2[s][ch]), std::bit_cast<std::uint64_t> (r2[s][ch])) << type << " " << n;
                    ASSERT_EQ (std::bit_cast<std::uint64_t> (z2[s][ch]), std::bit_cast<std::uint64_t> (r2[s][ch])) << type << " " << n;
                    for (int w = 0; w < 2; ++w)
                        ASSERT_TRUE (sameBits (cascadeStates[ch * 2 + s][w], referenceStates[ch * 2 + s][w])) << type << " " << n;
                }
            // A non-finite input leaves the recursion non-finite for good; start the next length clean.
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 2; ++s)
                    if (! std::isfinite (r1[s][ch]) || ! std::isfinite (r2[s][ch]) || ! std::isfinite (referenceStates[ch * 2 + s][0])
                        || ! std::isfinite (referenceStates[ch * 2 + s][1]))
                    {
                        z1[s][ch] = z2[s][ch] = s1[s][ch] = s2[s][ch] = r1[s][ch] = r2[s][ch] = 0.0;
                        cascadeStates[ch * 2 + s][0] = cascadeStates[ch * 2 + s][1] = 0.0f;
                        referenceStates[ch * 2 + s][0] = referenceStates[ch * 2 + s][1] = 0.0f;
                    }
        }
    }
}
