// The centre drawings of shaped knobs: what the knob controls, drawn small inside its ring.

#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/SliderLookAndFeel.h"

#include <array>
#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

enum WaveCode
{
    cosine = 0,
    sine,
    triangle,
    sawtooth,
    square,
    numWaveCodes
};

// A pass band between two slopes; above 0.5 the left slope moves right, below 0.5 the right one left.
void addDoubleFilter (juce::Path& path, float x, float y, float w, float h, float v)
{
    const float a = 0.36f * w, b = 0.64f * w, s = b - a, m = 0.04f * w;
    const float left = a + std::max (v - 0.5f, 0.0f) * s * 1.3f;
    const float right = b - (0.5f - std::min (v, 0.5f)) * s * 1.3f;
    const float low = y + 0.64f * h, high = y + 0.36f * h;
    path.startNewSubPath (x + left - m, low);
    path.quadraticTo (x + left, high, x + left + m, high);
    path.lineTo (x + right - m, high);
    path.quadraticTo (x + right, high, x + right + m, low);
}

// A raised-cosine bump whose halves move apart as the value (in percent) grows: a wider flat top.
void addShape (juce::Path& path, int x, int y, int width, float w, float h, float v)
{
    const float p = v / 100.0f;
    const float k = (5.0f * p + 1.0f) * 2.0f;
    const float o = 20.0f / k;
    const float u = (1.0f - 2.0f * o / 20.0f) * 0.5f;
    const auto cx = static_cast<float> (x + width / 2);
    const float base = static_cast<float> (y) + 0.6f * h;
    for (int j = -20; j <= 20; ++j)
    {
        const float s = static_cast<float> (j) / 40.0f;
        const float a = 2.0f * s * o / 20.0f;
        const juce::Point<float> point (cx + w * (j < 0 ? a - u : a + u) / 3.0f,
                                        base - static_cast<float> ((std::cos (twoPi * s) + 1.0) / 8.0) * h);
        if (j == -20)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
}

// A soft-clipping curve: nearly straight at 0 %, an S that flattens at both ends at 100 %.
void addWarmth (juce::Path& path, int x, int y, int width, int height, float w, float h, float v)
{
    const float k = (v / 100.0f) * 0.5f * 10.0f + 0.01f;
    const auto cx = static_cast<float> (x + width / 2);
    const auto cy = static_cast<float> (y + height / 2);
    const float n = std::tanh (k);
    for (int j = -20; j <= 20; ++j)
    {
        const float s = static_cast<float> (j) / 20.0f;
        const juce::Point<float> point (cx + 0.15f * w * s, cy - std::tanh (s * k) / n * 0.15f * h);
        if (j == -20)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
}

// The five basic waves at phase p in 0 ... 1, in -1 ... 1; i is the point's index of 0 ... 40.
std::array<float, numWaveCodes> wavesAt (float p, int i, float duty)
{
    std::array<float, numWaveCodes> waves {};
    waves[cosine] = static_cast<float> (std::cos (twoPi * p));
    waves[sine] = static_cast<float> (std::sin (twoPi * p));
    float q = p + 0.25f;
    if (q > 1.0f)
        q -= 1.0f;
    waves[triangle] = 4.0f * std::min (q, 1.0f - q) - 1.0f;
    q = p + 0.5f;
    if (q > 1.0f)
        q -= 1.0f;
    waves[sawtooth] = 2.0f * q - 1.0f;
    waves[square] = (i == 0 || i == 40) ? 0.0f : (p <= duty ? 1.0f : -1.0f);
    return waves;
}
} // namespace

void SliderLookAndFeel::drawKnobShape (juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider)
{
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    const auto v = static_cast<float> (slider.getValue());

    if (shapePath.isEmpty())
    {
        if (styleName == "doublefilter")
            addDoubleFilter (shapePath, static_cast<float> (x), static_cast<float> (y), w, h, v);
        else if (styleName == "shape")
            addShape (shapePath, x, y, width, w, h, v);
        else if (styleName == "warmth")
            addWarmth (shapePath, x, y, width, height, w, h, v);
        else if (juce::String (styleName).startsWith ("waveform"))
        {
            juce::StringArray tokens;
            tokens.addTokens (juce::String (styleName), "|", "\"");
            std::vector<int> codes { sine, triangle, sawtooth, square };
            bool duty = false;
            if (tokens.size() >= 2)
            {
                codes.clear();
                static const juce::StringArray waveNames { "cos", "sin", "tri", "saw", "sqr" };
                for (int t = 1; t < tokens.size(); ++t)
                {
                    if (tokens[t] == "duty")
                        duty = true;
                    else if (const int code = waveNames.indexOf (tokens[t]); code >= 0)
                        codes.push_back (code);
                }
            }
            drawWaveformMorph (x, y, width, height, slider, std::move (codes), duty);
        }
    }

    g.strokePath (shapePath, juce::PathStrokeType (2.0f * getLineThickness (DesignMetrics::of (slider)), juce::PathStrokeType::mitered,
                                                   juce::PathStrokeType::butt));
}

void SliderLookAndFeel::drawWaveformMorph (int x, int y, int width, int height, juce::Slider& slider, std::vector<int> waveCodes, bool duty)
{
    if (! shapePath.isEmpty())
        return;

    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    const float x0 = static_cast<float> (x) + 0.34f * w, x1 = static_cast<float> (x) + 0.66f * w;
    const float amplitude = 0.34f * h - 0.66f * h; // negative: positive wave values go up
    const float yc = static_cast<float> (y) + 0.5f * h;
    const auto n = static_cast<int> (waveCodes.size());
    auto v = static_cast<float> (slider.getValue());

    // With the duty flag the first n / (n + 1) of the range morphs through the list and the rest
    // narrows the square wave's high part from half the period to 0.15 of it.
    float dutyCycle = 0.5f;
    if (duty)
    {
        const float l = static_cast<float> (n) / static_cast<float> (n + 1);
        dutyCycle = 0.5f - (std::max (std::min (v, 1.0f), l) - l) / (1.0f - l) * 0.7f * 0.5f;
        v = std::max (std::min (v / l, 1.0f), 0.0f);
    }

    // Each listed wave weighs 1 at its own position in the range, falling linearly to 0 at its
    // neighbours. Fewer than two waves have no spacing: every weight stays 0.
    std::array<double, numWaveCodes> weights {};
    if (n >= 2)
    {
        const double step = 1.0 / (n - 1);
        for (int t = 0; t < n; ++t)
        {
            const int code = waveCodes[static_cast<size_t> (t)];
            if (code < 0 || code >= numWaveCodes)
                continue;
            const double e = v - t * step;
            weights[static_cast<size_t> (code)] = std::fmax (0.0, std::fmin (1.0 - std::fmin (e * (n - 1), 1.0), std::fmin ((e + step) * (n - 1), 1.0)));
        }
    }

    for (int i = 0; i <= 40; ++i)
    {
        const float p = static_cast<float> (i) / 40.0f;
        const float px = x0 + static_cast<float> (i) * (x1 - x0) / 40.0f;
        const auto waves = wavesAt (p, i, dutyCycle);
        double mix = 0.0;
        for (size_t c = 0; c < numWaveCodes; ++c)
            mix += weights[c] * waves[c];
        // Mixed around the centre line, so weights that sum to 0 draw the flat centre line.
        const auto py = static_cast<float> (yc + mix * amplitude / 2.0);
        if (i == 0)
            shapePath.startNewSubPath (px, py);
        else
            shapePath.lineTo (px, py);
    }
}
