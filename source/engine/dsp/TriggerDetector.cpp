#include "engine/dsp/TriggerDetector.h"

#include "engine/dsp/ProcessBlock.h"

#include <cmath>
#include <limits>

TriggerDetector::TriggerDetector (int detectionMode) : mode (detectionMode), scratch (kMaxBlockSamples, 0.0f)
{
    triggers.reserve (kMaxBlockSamples);
}

const std::vector<std::uint64_t>& TriggerDetector::detect (const float* values, int count)
{
    triggers.clear();
    const int n = std::clamp (count, 0, kMaxBlockSamples);
    if (values == nullptr || n == 0)
        return triggers;

    if (mode == 0)
    {
        // Repeatedly taking the first maximum of the rest of the block and continuing after it
        // records exactly the positive samples that are at least as large as everything after them.
        float laterMax = -std::numeric_limits<float>::infinity();
        for (int i = n - 1; i >= 0; --i)
        {
            const float v = values[i];
            if (v > 0.0f && v >= laterMax)
                triggers.push_back ((std::uint64_t) i);
            if (v > laterMax)
                laterMax = v;
        }
        std::reverse (triggers.begin(), triggers.end());
        return triggers;
    }

    const float* v = values;
    if (centre)
    {
        for (int i = 0; i < n; ++i)
            scratch[(size_t) i] = values[i] - 0.5f;
        v = scratch.data();
    }

    const auto sign = [] (float x) { return x > 0.0f ? 1 : (x < 0.0f ? -1 : 0); };

    if (last < 0.0f && v[0] >= 0.0f)
        triggers.push_back (0);
    for (int i = 1; i < n; ++i)
        if (sign (v[i]) != sign (v[i - 1]) && v[i] >= 0.0f)
            triggers.push_back ((std::uint64_t) i);

    last = std::isfinite (v[n - 1]) ? v[n - 1] : 0.0f;
    return triggers;
}
