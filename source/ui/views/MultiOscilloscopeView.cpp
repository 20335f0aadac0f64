#include "ui/views/MultiOscilloscopeView.h"

#include "ui/framework/look/DesignFont.h"

#include <cmath>

namespace
{
// Sixty-odd frames a second.
constexpr int frameIntervalMs = 16;

// The second group's colour: each channel times 1/1.4, truncated.
juce::Colour shade (juce::uint32 argb)
{
    const juce::Colour c (argb);
    auto f = [] (juce::uint8 v) { return (juce::uint8) ((float) v * 0.71428573f); };
    return juce::Colour (f (c.getRed()), f (c.getGreen()), f (c.getBlue()), c.getAlpha());
}
} // namespace

MultiCurvesComponent::MultiCurvesComponent()
{
    for (auto argb : { Palette::accentBlue, Palette::accentGreen, Palette::accentOrange, Palette::accentRed })
        colours.push_back ({ juce::Colour (argb), shade (argb) });
    setOpaque (false);
    lastTickMs = juce::Time::getMillisecondCounter();
    startTimer (frameIntervalMs);
}

MultiCurvesComponent::~MultiCurvesComponent()
{
    stopTimer();
}

void MultiCurvesComponent::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    advance ((int) (now - lastTickMs));
    lastTickMs = now;
    repaint();
}

void MultiCurvesComponent::advance (int milliseconds)
{
    if (paused || milliseconds <= 0)
        return;
    elapsedMs += (float) milliseconds;
    // After scrolling by half their points (one turn of the sine) the curves look the same again:
    // time wraps there, so an editor left open for days neither loses the float's precision nor
    // stops moving once a tick is smaller than that precision.
    const float periodMs = 0.5f * pointsPerCurve / (std::sqrt (speed) / 30.0f * 0.4f);
    if (std::isfinite (periodMs) && periodMs > 0.0f)
        elapsedMs = std::fmod (elapsedMs, periodMs);
}

void MultiCurvesComponent::resized()
{
    halfHeight = (float) (getHeight() / 2);
    xStep = (float) getWidth() / pointsPerCurve;
    phaseStep = 4.0f * pi / pointsPerCurve;
}

void MultiCurvesComponent::mouseDown (const juce::MouseEvent& event)
{
    // A press can reach this component twice (its container listens to its children): one
    // press toggles once.
    if (event.eventTime == lastPressTime)
        return;
    lastPressTime = event.eventTime;
    paused = ! paused;
    if (paused)
    {
        stopTimer();
        return;
    }
    // The pause is not time the curves move on by.
    lastTickMs = juce::Time::getMillisecondCounter();
    startTimer (frameIntervalMs);
}

juce::Colour MultiCurvesComponent::backgroundColour() const
{
    const auto base = shade (Palette::accentBlue);
    const float b = 1.0f / ((30.0f - backgroundLevel) / 10.0f + 1.0f);
    auto brighten = [b] (juce::uint8 c) { return (juce::uint8) (255.0f - (float) (255 - c) * b); };
    return juce::Colour (brighten (base.getRed()), brighten (base.getGreen()), brighten (base.getBlue()), (juce::uint8) 13);
}

float MultiCurvesComponent::shift() const
{
    return std::sqrt (speed) / 30.0f * elapsedMs * 0.4f;
}

juce::Path MultiCurvesComponent::makeCurvePath (int n, int j) const
{
    const float a = (n == 1 || allMainAmplitude) ? mainAmplitude : otherAmplitude;
    const float phase = 2.0f * pi * (-groupPhaseSpread * (float) n * 0.5f - curvePhaseSpread * (float) j * 0.5f / (float) curvesPerGroup);
    const float s = shift();
    juce::Path path;
    path.startNewSubPath (0.0f, halfHeight);
    const int points = (int) pointsPerCurve;
    for (int c = 0; c <= points; ++c)
        path.lineTo ((float) c * xStep, halfHeight + halfHeight * a * std::sin (phase + ((float) c - s) * phaseStep));
    path.lineTo ((float) getWidth(), halfHeight);
    return path;
}

void MultiCurvesComponent::paint (juce::Graphics& g)
{
    const ScopedDesignMetrics metrics (DesignMetrics::of (*this));
    const float t = getLineThickness();
    g.fillAll (backgroundColour());

    const juce::PathStrokeType stroke ((1.0f + thicknessBoost) * t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    for (int n = groupCount - 1; n >= 0; --n)
        for (int j = curvesPerGroup - 1; j >= 0; --j)
        {
            // Colour lists are per curve index and per group: indices beyond them take the last.
            if (colours.empty())
                continue;
            const auto& list = colours[(std::size_t) juce::jlimit (0, (int) colours.size() - 1, j)];
            if (list.empty())
                continue;
            g.setColour (list[(std::size_t) juce::jlimit (0, (int) list.size() - 1, n)]);
            g.strokePath (makeCurvePath (n, j), stroke);
        }

    g.setColour (juce::Colours::white);
    g.drawRect (getLocalBounds(), (int) t);
}

MultiOscilloscopeContainer::MultiOscilloscopeContainer (ParameterBase* displayParameter, std::string containerName)
    : UIContainer (displayParameter, std::move (containerName))
{
    view = std::make_unique<MultiCurvesComponent>();
    addAndMakeVisible (*view);
}

MultiOscilloscopeContainer::~MultiOscilloscopeContainer()
{
    view.reset();
}

void MultiOscilloscopeContainer::resized()
{
    UIContainer::resized();
    const float left = getLeftMargin();
    const float top = getTopMargin();
    view->setBounds ((int) left, (int) top, (int) ((float) getWidth() - left - getRightMargin()), (int) ((float) getHeight() - top - getBottomMargin()));
}
