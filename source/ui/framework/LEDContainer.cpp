/*
 * Draws a vertical stack of round lamps whose brightness comes from floats the kernel publishes in
 * atomics. Attaching picks the display slot; without one, refreshing returns early and the levels
 * stay as they were. Each refresh copies or fades the published values into the view's own levels
 * and asks for a repaint only on a change. Painting reads those copies and not the atomics.
 */
#include "ui/framework/LEDContainer.h"

#include "ui/framework/ContainerSupport.h"

#include <algorithm>
#include <cmath>

LEDView::LEDView() = default;

void LEDView::paint (juce::Graphics& g)
{
    if (count <= 0)
        return;
    const float width = (float) getWidth();
    const float cell = (float) getHeight() / (float) count;
    // Capped at the cell height so that stacked lamps do not overlap.
    const float size = std::min (width * 0.6f, cell);
    for (int i = 0; i < count; ++i)
    {
        const float level = i < (int) levels.size() ? levels[(std::size_t) i] : 0.0f;
        // An unlit lamp stays visible: level 0 gives alpha 0.4, level 0.5 gives 0.7 and level 1
        // gives 1.0.
        float brightness = level * 0.6f + 0.4f;
        // A NaN level shows the dim lamp.
        if (! (brightness >= 0.0f))
            brightness = 0.4f;
        g.setColour (accentColour.withAlpha (std::clamp (brightness, 0.0f, 1.0f)));
        g.fillEllipse ((width - size) * 0.5f, (float) i * cell + (cell - size) * 0.5f, size, size);
    }
}

LEDContainer::LEDContainer (ParameterBase* entry, std::string containerName) : UIContainer (entry, std::move (containerName))
{
    view = std::make_unique<LEDView>();
    view->count = 1;
    view->levels.assign (1, 0.0f);
    needsRefresh = true;
    addAndMakeVisible (*view);
}

LEDContainer::~LEDContainer()
{
    view.reset();
}

void LEDContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    DSPKernel* kernel = ContainerSupport::kernelOf (treeState);
    // An entry without a slot, or without enough floats for every lamp, is left unlit rather
    // than read past its end.
    std::atomic<float>* slot = ContainerSupport::displaySlotOf (kernel, parameter);
    // The size check uses the count as it is now, so a larger count must be set before attaching;
    // refresh reads that many floats without checking again.
    view->source = (slot != nullptr && parameter->displaySlots >= view->count) ? slot : nullptr;
}

void LEDContainer::setColour (std::uint32_t argb)
{
    accentColour = juce::Colour (argb);
    view->accentColour = accentColour;
}

void LEDContainer::refresh()
{
    std::atomic<float>* source = view->source;
    if (source == nullptr || view->count <= 0)
        return;
    if ((int) view->levels.size() < view->count)
        view->levels.resize ((std::size_t) view->count, 0.0f);

    bool changed = false;
    for (int i = 0; i < view->count; ++i)
    {
        float& level = view->levels[(std::size_t) i];
        std::atomic<float>& slot = source[i];
        if (! view->decaying)
        {
            const float value = slot.load();
            if (! (level == value))
                changed = true;
            level = value;
            continue;
        }

        const float seen = slot.load();
        // A lamp that is already dark with nothing new to show costs no repaint.
        if (! (level > 0.0f || seen > 0.0f))
            continue;
        // The flash consumes the published value in one step, so a value the kernel writes
        // between the read and the reset is not lost.
        const float taken = seen > 0.0f ? slot.exchange (0.0f) : seen;
        // A new flash replaces the level even in mid-fade. The fade starts slowly and then speeds
        // up: from 1.0 successive refreshes give 0.88, about 0.52, then 0.
        if (taken > 0.0f)
            level = taken;
        else
            level = std::max (level - (1.2f - level * level * level * level) * 0.6f, 0.0f);
        changed = true;
    }
    if (changed)
        view->repaint();
}

void LEDContainer::resized()
{
    UIContainer::resized();
    view->setBounds (getContentBounds());
}
