/*
 * Draws and drives an XY pad whose press also switches a third parameter on until release. Presses
 * and drags go through the base pad, while the third parameter's changes only mark the view dirty,
 * and refresh turns that mark into a repaint. The paint code reads the third value and the drawn
 * position afresh to choose the square's size, the time text and the decay curve. The ring is
 * costly to build, so its path is kept until resized empties it.
 */
#include "ui/views/TimeStopPad.h"

#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/DesignMetrics.h"

#include <array>
#include <cmath>
#include <utility>

namespace
{
const juce::Font& oswaldLight()
{
    // Built on the first call and shared afterwards, so callers take a copy before setting a
    // height.
    static const juce::Font font = makeEmbeddedFont (oswaldLightData());
    return font;
}

// One edge of the ring: a spiral around the centre through a full turn, its radius linear between
// the values at each quarter turn, as 24 cubic segments whose handles follow the spiral's tangent.
void addSpiral (juce::Path& path, const std::array<double, 5>& radii, double turnDirection)
{
    // The path must already stand at radius radii[0] above the centre, since only the curves are
    // appended. Five radii bound four quarters of six segments each.
    constexpr double cx = 49.8, cy = 50.23;
    constexpr int segments = 24;
    const double twoPi = juce::MathConstants<double>::twoPi;
    // The quarter is passed in rather than derived from s: at the end of the last segment s is 1,
    // which would select quarter 4 and read past the array. For k = 7 in the inner edge, s is 7/24
    // and quarter 1, giving 32.93 + 1.12 * 0.167, about 33.12.
    auto radiusAt = [&] (double s, int quarter) { return radii[(size_t) quarter] + (radii[(size_t) quarter + 1] - radii[(size_t) quarter]) * (s * 4.0 - quarter); };
    auto pointAt = [&] (double s, double r) {
        const double a = turnDirection * twoPi * s;
        // Angle 0 points straight up and y grows downwards, so a positive turnDirection runs
        // clockwise.
        return juce::Point<double> (cx + r * std::sin (a), cy - r * std::cos (a));
    };
    auto tangentAt = [&] (double s, double r, double dr) {
        const double a = turnDirection * twoPi * s, da = turnDirection * twoPi;
        return juce::Point<double> (dr * std::sin (a) + r * da * std::cos (a), -dr * std::cos (a) + r * da * std::sin (a));
    };
    for (int k = 0; k < segments; ++k)
    {
        const double s0 = (double) k / segments, s1 = (double) (k + 1) / segments, ds = s1 - s0;
        const int quarter = k / (segments / 4);
        const double dr = (radii[(size_t) quarter + 1] - radii[(size_t) quarter]) * 4.0;
        const double r0 = radiusAt (s0, quarter), r1 = radiusAt (s1, quarter);
        const auto p0 = pointAt (s0, r0), p1 = pointAt (s1, r1);
        // A cubic's handles lie a third of the parameter step along the derivative at each end; dr
        // is per full turn, hence the factor 4 above.
        const auto c0 = p0 + tangentAt (s0, r0, dr) * (ds / 3.0), c1 = p1 - tangentAt (s1, r1, dr) * (ds / 3.0);
        path.cubicTo ((float) c0.x, (float) c0.y, (float) c1.x, (float) c1.y, (float) p1.x, (float) p1.y);
    }
}
} // namespace

TimeStopXYControlView::TimeStopXYControlView()
{
    showPuck = false;
    timeLabel = std::make_unique<juce::Label>();
    captionLabel = std::make_unique<juce::Label>();
    for (auto* label : { timeLabel.get(), captionLabel.get() })
    {
        // Clicks on the labels have to reach the pad beneath them.
        label->setInterceptsMouseClicks (false, false);
        label->setColour (juce::Label::textColourId, juce::Colour (Palette::white));
        addAndMakeVisible (*label);
    }
}

TimeStopXYControlView::~TimeStopXYControlView() = default;

float TimeStopXYControlView::thirdValue() const
{
    return thirdHostParameter != nullptr ? ContainerSupport::plainValueOf (*thirdHostParameter) : 0.0f;
}

void TimeStopXYControlView::refresh()
{
    // The exchange stands first so that the mark is cleared even while pulsing; the other way
    // round, || would skip it and leave one stale repaint for later.
    if (std::exchange (dirty, false) || pulsing)
    {
        repaint();
        ++pulseCounter;
    }
}

void TimeStopXYControlView::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;
    XYControlView::mouseDown (event);
    if (thirdHostParameter != nullptr)
        ContainerSupport::setPlainValue (*thirdHostParameter, 1.0f);
}

void TimeStopXYControlView::mouseUp (const juce::MouseEvent& event)
{
    // The third parameter goes back to 0 before the repaint, so the next paint shows the small
    // square and no readout.
    if (! event.mods.isRightButtonDown())
    {
        if (thirdHostParameter != nullptr)
            ContainerSupport::setPlainValue (*thirdHostParameter, 0.0f);
        // Only the drawing returns to rest: the axes keep the values of the last drag.
        xPosition = 0.0f;
        yPosition = 0.0f;
        repaint();
    }
    dragging = false;
}

void TimeStopXYControlView::resized()
{
    // The kept ring is scaled to the old size; emptying it makes drawArtwork build it again.
    artworkPath.clear();
    const float w = (float) getWidth(), h = (float) getHeight();
    boxHeight = 0.1f * h;
    boxWidth = 0.16f * w;
    boxMargin = 0.015f * w;
    // Two rows stacked at the bottom left: in a 200 x 200 pad the time starts at about y = 157 and
    // the caption at 177, both 20 high and 64 wide.
    timeLabel->setBounds (0, (int) (h - 2.0f * boxHeight - boxMargin), (int) (2.0f * boxWidth), (int) boxHeight);
    captionLabel->setBounds (0, (int) (h - boxHeight - boxMargin), (int) (2.0f * boxWidth), (int) boxHeight);
    auto timeFont = oswaldLight();
    // The lower limit of 1 keeps the font height positive when the pad has no height yet.
    timeFont.setHeight (std::max (1.0f, 0.7f * boxHeight));
    timeLabel->setFont (timeFont);
    auto captionFont = oswaldLight();
    captionFont.setHeight (std::max (1.0f, 0.8f * boxHeight));
    captionLabel->setFont (captionFont);
}

void TimeStopXYControlView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;
    const float v = thirdValue();

    XYControlView::paint (g);

    // The veil's opacity swings between 0.2 and 0.6, one cycle taking about 16 refreshes (2 pi /
    // 0.4).
    if (pulsing)
        g.fillAll (juce::Colour (Palette::white).withAlpha ((std::cos (0.4f * (float) pulseCounter) + 1.0f) * 0.2f + 0.2f));

    const float d = v != 0.0f ? h / 3.4f : h / 3.6f;
    g.setColour (greyedOut ? juce::Colour (Palette::white).withAlpha ((juce::uint8) 0x66) : juce::Colour (Palette::white));
    g.fillRoundedRectangle ((w - d) / 2.0f, (h - d) / 2.0f, d, d, 0.1f * d);

    drawTimeReadout (g);

    juce::Path wedge;
    const float startX = (float) (getWidth() / 2), startY = (float) (getHeight() / 2);
    wedge.startNewSubPath (startX, startY);
    // The arc starts at the top and joins the centre, forming a slice: 0.25 ends at 3 o'clock, and
    // the default -1 sweeps a full turn the other way.
    wedge.addCentredArc (0.5f * w, 0.5f * h, 0.5f * w, 0.5f * h, 0.0f, 0.0f, wedgeFraction * juce::MathConstants<float>::twoPi, false);
    wedge.lineTo (startX, startY);
    // The clip cuts whatever is drawn after it, so the ring has to come last.
    g.reduceClipRegion (wedge);

    drawArtwork (g);
}

void TimeStopXYControlView::drawTimeReadout (juce::Graphics& g)
{
    const float h = (float) getHeight();
    const float v = thirdValue();
    const float y = yPosition, x = xPosition;
    // Any non-zero value shows the time, whereas the box below needs exactly 1. A yPosition of 0.5
    // reads as 1025ms; fractions are cut off.
    timeLabel->setText (v != 0.0f ? juce::String ((int) (y * 1950.0f + 50.0f)) + "ms" : juce::String(), juce::dontSendNotification);

    juce::Path box;
    if (v == 1.0f)
    {
        const float m = boxMargin, bw = boxWidth, bh = boxHeight;
        box.startNewSubPath (m, h - m);
        box.lineTo (m + bw, h - m);
        box.lineTo (m + bw, h - bh - m);
        box.lineTo (m, h - bh - m);
        box.lineTo (m, h - m);
        const float e = (2.0f * x - 1.0f) * 4.0f;
        // Maps x to an exponent: 0 gives 5, 0.5 gives 1 (a straight line) and 1 gives about 0.45.
        // Halfway across, the curve has then fallen by 3%, 50% or 73% of the box.
        const float p = e > 0.0f ? 1.0f / (0.3f * e + 1.0f) : 1.0f - e;
        for (int k = 0; k <= 40; ++k)
        {
            const float f = (float) k / 40.0f;
            // Starts at the box's top left and ends at its bottom right; the first point only
            // retraces the left side.
            box.lineTo (m + bw * f, h - bh + bh * std::pow (f, p) - m);
        }
    }
    g.setColour (juce::Colour (Palette::white));
    // With the third parameter off the path is empty and nothing is stroked.
    g.strokePath (box, juce::PathStrokeType (1.5f * getLineThickness (DesignMetrics::of (*this)), juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded));
}

juce::Path TimeStopXYControlView::makeRingPath()
{
    juce::Path ring;
    // This is the inner edge's first point, 50.23 - 29.96 = 20.27; changing that radius means
    // changing this and the closing line.
    ring.startNewSubPath (49.8f, 20.27f);
    // The inner edge anticlockwise, from 12 o'clock round to 12 o'clock, widening.
    addSpiral (ring, { 29.96, 32.93, 34.05, 37.14, 38.15 }, -1.0);
    // The outer edge clockwise from there, widening further.
    addSpiral (ring, { 38.15, 41.34, 42.23, 45.58, 46.33 }, 1.0);
    // Both edges meet at radius 38.15, so the ring begins as a point at 12 o'clock and widens
    // clockwise to 46.33 - 29.96 = 16.37, where this line closes it.
    ring.lineTo (49.8f, 20.27f);
    ring.closeSubPath();
    return ring;
}

void TimeStopXYControlView::drawArtwork (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (artworkPath.isEmpty())
    {
        artworkPath = makeRingPath();
        // Scaling comes first, then the shift that centres the square artwork: at 300 x 200 the
        // point (50, 50) lands on (150, 100).
        artworkPath.applyTransform (juce::AffineTransform::scale (h / 100.0f).translated ((w - h) / 2.0f, 0.0f));
    }
    // The two edges run in opposite directions, so their windings cancel to 0 in the hole, which
    // stays unfilled.
    artworkPath.setUsingNonZeroWinding (true);
    g.setColour (greyedOut ? accentColour.withAlpha ((juce::uint8) 0x66) : accentColour);
    g.fillPath (artworkPath);
}

TimeStopXYControlContainer::TimeStopXYControlContainer (Parameter* x, Parameter* y, Parameter* third, std::string containerName)
    : XYControlContainer<TimeStopXYControlView> (x, y, std::move (containerName))
{
    view->thirdParameter = third;
    // attach takes the parameter's ID from here, so this has to be set before it runs.
    view->thirdBounds = std::make_unique<ParameterBounds> (third);
}

TimeStopXYControlContainer::~TimeStopXYControlContainer() = default;

void TimeStopXYControlContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    XYControlContainer<TimeStopXYControlView>::attach (bindings);
    // While this is null, presses move only the axes and thirdValue gives 0.
    view->thirdHostParameter = ContainerSupport::hostParameterOf (treeState, view->thirdBounds->parameterID);
    auto* shown = view.get();
    // The callback keeps a plain pointer to the view, so the subscription must not outlive it.
    subscribe (bindings, view->thirdHostParameter, [shown] (float) { shown->dirty = true; });
}
