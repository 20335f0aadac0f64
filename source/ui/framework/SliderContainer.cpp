#include "ui/framework/SliderContainer.h"

#include "engine/PluginProcessor.h"
#include "ui/framework/ContainerSupport.h"
#include "ui/framework/look/DesignFont.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

void CustomSlider::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        juce::Slider::mouseDown (event);
}

void CustomSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        juce::Slider::mouseDrag (event);
}

void CustomSlider::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        juce::Slider::mouseUp (event);
}

SliderContainer::SliderContainer (Parameter* boundParameter, std::string containerName, std::vector<std::string> items)
    : UIContainer (boundParameter, std::move (containerName))
{
    slider = std::make_unique<CustomSlider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 78, 30);
    lookAndFeel.accentColour = accentColour;
    slider->setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (*slider);
    lookAndFeel.styles = std::move (items);
    lookAndFeel.parameter = boundParameter;
    if (boundParameter != nullptr && boundParameter->maximum > boundParameter->minimum)
        slider->setRange (boundParameter->minimum, boundParameter->maximum);
}

SliderContainer::~SliderContainer()
{
    slider->setLookAndFeel (nullptr);
    binding.reset();
    slider.reset();
}

void SliderContainer::setParameter (ParameterBase* newParameter)
{
    UIContainer::setParameter (newParameter);
    lookAndFeel.parameter = dynamic_cast<Parameter*> (newParameter);
}

void SliderContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    if (auto* host = ContainerSupport::hostParameterOf (treeState, parameter))
        binding = std::make_unique<SliderParameterBinding> (bindings, bindings.indexOf (parameter->identifier), *host, *slider);
    processor = dynamic_cast<PluginProcessor*> (&treeState.processor);
    DSPKernel* kernel = processor != nullptr ? processor->kernel.get() : nullptr;
    displayValue = ContainerSupport::displaySlotOf (kernel, parameter);
    modulatedFlag = ContainerSupport::modulatedFlagOf (kernel, parameter);
    needsRefresh = displayValue != nullptr;
}

void SliderContainer::setColour (std::uint32_t argb)
{
    accentColour = juce::Colour (argb);
    lookAndFeel.accentColour = accentColour;
    repaint();
}

void SliderContainer::setGreyedOut (bool shouldBeGreyed)
{
    UIContainer::setGreyedOut (shouldBeGreyed);
    lookAndFeel.greyedOut = shouldBeGreyed;
    repaint();
}

bool SliderContainer::refreshModulation()
{
    if (! showsModulation || processor == nullptr)
        return false;
    DSPKernel* kernel = processor->kernel.get();
    displayValue = ContainerSupport::displaySlotOf (kernel, parameter);
    modulatedFlag = ContainerSupport::modulatedFlagOf (kernel, parameter);
    if (displayValue == nullptr || modulatedFlag == nullptr)
        return false;

    // Compared by their bits: a NaN the kernel keeps publishing is one change, not a repaint on
    // every tick.
    const float value = displayValue->load();
    if (std::bit_cast<std::uint32_t> (value) == std::bit_cast<std::uint32_t> (lastShownValue))
        return false;
    lastShownValue = value;
    // The mark is drawn from this position: a value outside 0...1 would reach past the control,
    // and one that is not finite has no place on it at all, so it shows no mark.
    const bool finite = std::isfinite (value);
    const bool wasShown = lookAndFeel.modulated;
    const float wasAt = lookAndFeel.modulationValue;
    lookAndFeel.modulated = finite && modulatedFlag->load() != 0;
    lookAndFeel.modulationValue = finite ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
    lookAndFeel.valuePath.clear();
    lookAndFeel.shapePath.clear();
    lookAndFeel.modulationPath.clear();
    // Only the mark moved: the title and the rest of the control stay as drawn. A mark that
    // stays shown changes only between where its end was asked to be on the last refresh and
    // where it is now; since every refresh asks for its own stretch, all that changed since the
    // slider last painted is asked for by the time it paints again, however many refreshes
    // came in between. A mark that comes or goes repaints the whole strip it can cover.
    slider->repaint (wasShown && lookAndFeel.modulated ? lookAndFeel.modulationChange (*slider, wasAt, lookAndFeel.modulationValue)
                                                       : lookAndFeel.modulationArea (*slider));
    return true;
}

void SliderContainer::refresh()
{
    refreshModulation();
}

void SliderContainer::resized()
{
    UIContainer::resized();
    const bool knob = slider->getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag;
    const float left = knob ? 0.0f : getLeftMargin();
    const float right = knob ? 0.0f : getRightMargin();
    const float top = knob ? 0.0f : getTopMargin();
    const float bottom = knob ? 0.0f : getBottomMargin();
    const float shownTitle = getTitleHeight();

    const int w = (int) ((float) getWidth() - left - right);
    const int h = (int) ((float) (int) ((float) getHeight() - top - bottom) - shownTitle);
    slider->setBounds ((getWidth() - w) / 2, (int) (shownTitle + top), w, h);
}

KnobContainer::KnobContainer (Parameter* boundParameter, std::string containerName, std::vector<std::string> items)
    : SliderContainer (boundParameter, std::move (containerName), std::move (items))
{
    slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
}

void KnobContainer::attach (ParameterBindings& bindings)
{
    SliderContainer::attach (bindings);
    if (activityParameter != nullptr && processor != nullptr)
        activitySlot = ContainerSupport::displaySlotOf (processor->kernel.get(), activityParameter);
}

void KnobContainer::refresh()
{
    refreshModulation();
    if (activitySlot == nullptr)
        return;

    const float seen = activitySlot->load();
    // Each published value lights the dot once: it is taken from the slot in one exchange so a
    // value the kernel writes in between is not wiped out unseen.
    const float taken = seen > 0.0f ? activitySlot->exchange (0.0f) : seen;
    float level = activityLevel;
    if (taken > 0.0f)
        level = taken;
    else if (level > 0.0f)
        level = std::max (level - (1.2f - level * level * level * level) * 0.2f, taken);
    else
        return;
    activityLevel = level;
    repaint();
}

void KnobContainer::paint (juce::Graphics& g)
{
    UIContainer::paint (g);
    if (activitySlot == nullptr)
        return;
    const auto bounds = slider->getBounds();
    const float margin = 0.5f * getDoubleMargin (DesignMetrics::of (*this));
    const float r = (float) std::min (bounds.getWidth() / 2, bounds.getHeight() / 2) - 2.0f * margin;
    const float d = 0.24f * r;
    if (! (d > 0.0f))
        return;
    const float cx = (float) bounds.getCentreX();
    const float cy = (float) bounds.getCentreY();
    g.setColour (accentColour.withAlpha (std::clamp (0.4f + 0.6f * activityLevel, 0.0f, 1.0f)));
    g.fillEllipse (cx + r - d, cy - r, d, d);
}

WaveformKnobContainer::WaveformKnobContainer (Parameter* boundParameter, std::string containerName, std::string drawingName)
    : KnobContainer (boundParameter, std::move (containerName), {})
{
    lookAndFeel.shapeStyle = true;
    lookAndFeel.styleName = std::move (drawingName);
    slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
}
