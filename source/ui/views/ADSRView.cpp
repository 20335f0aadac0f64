/*
 * Shows an envelope over a row of sliders and keeps its outline in step with them. The container
 * owns both: the first four sliders call back into it on a change, it turns their thumb positions
 * into fractions, stores these in the shape and asks for a repaint. Painting builds the outline
 * from the fractions alone, so the shape knows nothing of parameters or bindings. Sliders after
 * the fourth share the row and the editor clicks but leave the outline alone.
 */
#include "ui/views/ADSRView.h"

#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/DesignFont.h"

ADSRShape::ADSRShape()
{
    setInterceptsMouseClicks (false, false);
}

juce::Path ADSRShape::makeShapePath (float w, float h) const
{
    // Attack and decay take up to a quarter of the width each, the sustain exactly a quarter, and
    // the release a share of what is left. For 400 x 100 with attack, decay and release 0.5 and
    // sustain 0.75, the corners lie at x 50, 100, 200 and 300, with the plateau at y 25.
    const float q = w / 4.0f;
    const float x1 = q * attack;
    const float x2 = x1 + q * decay;
    const float x3 = x2 + q;
    juce::Path path;
    path.startNewSubPath (0.0f, h);
    path.lineTo (x1, 0.0f);
    path.lineTo (x2, (1.0f - sustain) * h);
    path.lineTo (x3, (1.0f - sustain) * h);
    path.lineTo (x3 + (w - x3) * release, h);
    path.closeSubPath();
    return path;
}

void ADSRShape::paint (juce::Graphics& g)
{
    const ScopedDesignMetrics metrics (DesignMetrics::of (*this));
    const auto path = makeShapePath ((float) getWidth(), (float) getHeight());
    const juce::Colour base (Palette::text);
    g.setColour (base.withAlpha ((juce::uint8) 0x33));
    g.fillPath (path);
    // Each channel times 1/1.3, truncated: the outline is a shade darker than the fill.
    const auto darker = [] (juce::uint8 c) { return (juce::uint8) ((float) c * 0.7692308f); };
    g.setColour (juce::Colour (darker (base.getRed()), darker (base.getGreen()), darker (base.getBlue()), base.getAlpha()));
    g.strokePath (path, juce::PathStrokeType (getLineThickness(), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

ADSRContainer::ADSRContainer (Parameter* main, std::vector<Parameter*> extras, std::string containerName)
    : UIContainer (main, std::move (containerName))
{
    shape = std::make_unique<ADSRShape>();
    showTitle = false;
    titleHeight = 0.0f;
    titleLabel->setVisible (false);

    parameters.push_back (main);
    parameters.insert (parameters.end(), extras.begin(), extras.end());
    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        auto slider = std::make_unique<SliderContainer> (parameters[i], std::string(), std::vector<std::string>());
        slider->marginFlags = { false, false, false, false };
        slider->resized();
        if (i < 4)
        {
            slider->hideTitle();
            // The callback captures this, so the destructor has to clear it before the members go.
            slider->slider->onValueChange = [this] { sliderValueChanged(); };
        }
        else if (parameters[i] != nullptr && parameters[i]->identifier.find ("Velocity") != std::string::npos)
        {
            slider->setTitle ("VELOCITY");
        }
        addAndMakeVisible (*slider);
        sliders.push_back (std::move (slider));
    }
    // Added last, so that it lies in front of the sliders.
    addAndMakeVisible (*shape);
}

ADSRContainer::~ADSRContainer()
{
    // The shape is declared after the sliders and would be destroyed before them; with the
    // callbacks cleared first, a late value change cannot reach it.
    for (auto& slider : sliders)
        slider->slider->onValueChange = nullptr;
    sliders.clear();
}

void ADSRContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    auto* kernel = ContainerSupport::kernelOf (treeState);
    if (ContainerSupport::displaySlotOf (kernel, parameter) != nullptr)
        needsRefresh = true;
    for (auto& slider : sliders)
        slider->attach (bindings);
}

void ADSRContainer::refresh()
{
    for (auto& slider : sliders)
        slider->refresh();
}

void ADSRContainer::setColour (std::uint32_t argb)
{
    UIContainer::setColour (argb);
    for (auto& slider : sliders)
        slider->setColour (argb);
}

void ADSRContainer::resized()
{
    UIContainer::resized();
    const ScopedDesignMetrics metrics (DesignMetrics::of (*this));
    const float n = (float) sliders.size();
    if (n <= 0.0f)
        return;
    const float left = getLeftMargin();
    const float top = getTopMargin();
    const float width = (float) getWidth();
    const float cw = width - left - getRightMargin();
    const float bottom = (float) getHeight() - getBottomMargin();
    const float t = getLineThickness();

    for (std::size_t i = 0; i < sliders.size(); ++i)
    {
        // The first four columns carry no padding, so together they are as wide as the shape. At
        // 500 wide with five sliders and no margins, the fifth starts at 407 instead of 400 and is
        // 92 wide.
        const float pad = i < 4 ? 0.0f : 0.15f * width / n;
        const float x = (float) i * cw / n + left + pad / 2.0f;
        const float w = cw / n - pad / 2.0f;
        sliders[i]->setBounds ((int) x, (int) top, (int) w, (int) (bottom - top));
        sliders[i]->resized();
    }
    shape->setBounds ((int) left, (int) (top + t), (int) (4.0f * cw / n), (int) (bottom - (top + t)));
}

void ADSRContainer::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown() || delegate == nullptr || ! isNewPress (event))
        return;
    const float x = event.getEventRelativeTo (this).position.x;
    const std::size_t n = parameters.size();
    for (std::size_t i = 1; i <= n; ++i)
    {
        // Columns split the full width evenly, margins included: at 500 wide with five parameters,
        // x 130 is past 100 but below 200, which picks the second. A column without a parameter
        // ends the search and opens nothing.
        if (x < (float) getWidth() * (float) i / (float) n)
        {
            auto* target = parameters[i - 1];
            if (target != nullptr)
                requestControlEditor ({ ControlEditorItem (juce::String (target->identifier), target) });
            return;
        }
    }
}

void ADSRContainer::sliderValueChanged()
{
    if (sliders.size() < 4)
        return;
    auto proportion = [this] (std::size_t i) {
        auto& s = *sliders[i]->slider;
        // The proportion includes the slider's skew, so the outline matches the thumb position
        // rather than the plain value.
        return (float) s.valueToProportionOfLength (s.getValue());
    };
    shape->attack = proportion (0);
    shape->decay = proportion (1);
    shape->sustain = proportion (2);
    shape->release = proportion (3);
    shape->repaint();
}
