#include "engine/dsp/BiquadFilter.h"

IPPBiquadState::IPPBiquadState()
{
    int size = 0;
    ippsIIRGetStateSize_BiQuad_32f (1, &size);
    stateBuffer = ippsMalloc_8u (size);
}

IPPBiquadState::~IPPBiquadState() { ippsFree (stateBuffer); }

void IPPBiquadState::run (const float* taps, float* buffer, int numSamples)
{
    float delay[2] = { 0.0f, 0.0f };
    if (state != nullptr)
        ippsIIRGetDlyLine_32f (state, delay);

    ippsIIRInit_BiQuad_32f (&state, taps, 1, delay, stateBuffer);
    ippsIIR_32f_I (buffer, numSamples, state);

    // A non-finite input would otherwise stay in the recursion for good.
    ippsIIRGetDlyLine_32f (state, delay);
    if (! std::isfinite (delay[0]) || ! std::isfinite (delay[1]))
    {
        const float silence[2] = { 0.0f, 0.0f };
        ippsIIRSetDlyLine_32f (state, silence);
    }
}

BiquadFilter::BiquadFilter (int filterType, int stages) : type (filterType), stageCount (stages), maxStages (stages) {}

void BiquadFilter::prepare (int channels, double rate)
{
    ProcessBlock::prepare (channels, rate);
    if ((float) rate != coefficients.sampleRate)
        dirty = true;
    coefficients.sampleRate = (float) rate;

    preparedChannels = std::max (channels, 0);
    states.clear();
    states.reserve ((size_t) (preparedChannels * maxStages));
    for (int i = 0; i < preparedChannels * maxStages; ++i)
        states.push_back (std::make_unique<IPPBiquadState>());
}

void BiquadFilter::reset()
{
    for (auto& s : states)
        s->clear();
}

void BiquadFilter::updateCoefficients (float f, float r, float g)
{
    // NaN inputs keep the current design instead of poisoning the filter; an infinite frequency
    // is limited like any other out-of-range frequency.
    if (std::isnan (f) || ! std::isfinite (r) || ! std::isfinite (g))
        return;

    if (dirty || f != lastFrequency || r != lastResonance || g != lastGain || type != lastType)
    {
        coefficients.compute (f, r, g, type);
        lastFrequency = f;
        lastResonance = r;
        lastGain = g;
        lastType = type;
        dirty = false;
    }
}

void BiquadFilter::process (float* buffer, int numSamples, int channel, const BiquadFilterParameters& p)
{
    const int n = limitLength (numSamples);
    if (n == 0 || channel < 0 || channel >= preparedChannels)
        return;

    const int sections = std::clamp (stageCount, 0, maxStages);
    const int chunk = (p.frequency.hasBuffer() && p.resonance.hasBuffer()) ? (int) std::clamp<std::uint64_t> (blockSize, 1, (std::uint64_t) n) : n;

    for (int t = 0; t < n; t += chunk)
    {
        const int length = std::min (chunk, n - t);
        updateCoefficients (p.frequency.at (t), p.resonance.at (t), p.gain.at (t));

        const float taps[6] = { coefficients.b0, coefficients.b1, coefficients.b2, 1.0f, coefficients.a1, coefficients.a2 };
        for (int s = 0; s < sections; ++s)
        {
            auto* state = static_cast<IPPBiquadState*> (states[(size_t) (channel + s * preparedChannels)].get());
            state->run (taps, buffer + t, length);
            state->finishBlock();
        }
    }
}
