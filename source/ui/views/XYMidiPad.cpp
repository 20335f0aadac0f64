/*
 * Gives the shared pad a point that can stay where the mouse leaves it, decided by an optional
 * switch on a third parameter. The container's overrides call the base first, then pass the call
 * on to the switch if there is one.
 */
#include "ui/views/XYMidiPad.h"

// Hold starts on, so a pad without a switch keeps its point on release. The 0.5 is a position, not
// a value: on an axis from 0 to 10 it writes 5.
XYMidiView::XYMidiView()
{
    puckOnlyWhileDragging = false;
    showAxisTint = false;
    hold = true;
    defaultX = 0.5f;
    defaultY = 0.5f;
}

XYMidiContainer::XYMidiContainer (Parameter* x, Parameter* y, Parameter* holdParameter, std::string containerName)
    : XYControlContainer<XYMidiView> (x, y, containerName)
{
    if (holdParameter == nullptr)
        return;
    holdButton = std::make_unique<OnOffContainer> (holdParameter, containerName, std::vector<std::string> { "HOLD", "HOLD" });
    holdButton->hideTitle();
    addAndMakeVisible (*holdButton);
}

XYMidiContainer::~XYMidiContainer() = default;

void XYMidiContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    // Must come first: it sets the view's host parameters, and without them the setHold below
    // would write nothing.
    XYControlContainer<XYMidiView>::attach (bindings);
    if (holdButton == nullptr)
        return;
    holdButton->attach (bindings);
    auto* holdHost = ContainerSupport::hostParameterOf (treeState, holdButton->parameter);
    if (holdHost == nullptr)
        return;
    // Changes arrive on the message thread, so the spring-back's writes never race the mouse.
    auto* shown = view.get();
    // The bare view pointer stays valid because the base declares its subscriptions after the view
    // and so destroys them first.
    subscribe (bindings, holdHost, [shown] (float value)
               {
                   shown->setHold (ContainerSupport::roundToInt (value) != 0);
                   shown->dirty = true;
               });
    // The subscription reports changes, so the present state is applied here. With hold off this
    // moves the point to the centre and writes both axes.
    view->setHold (ContainerSupport::roundToInt (holdHost->getValue()) != 0);
}

void XYMidiContainer::setColour (std::uint32_t argb)
{
    XYControlContainer<XYMidiView>::setColour (argb);
    if (holdButton != nullptr)
        holdButton->setColour (argb);
}

void XYMidiContainer::setGreyedOut (bool shouldBeGreyed)
{
    XYControlContainer<XYMidiView>::setGreyedOut (shouldBeGreyed);
    if (holdButton != nullptr)
        holdButton->setGreyedOut (shouldBeGreyed);
}

void XYMidiContainer::resized()
{
    XYControlContainer<XYMidiView>::resized();
    if (holdButton == nullptr)
        return;
    const float cw = (float) getWidth() - getLeftMargin() - getRightMargin();
    const float ch = (float) getHeight() - titleHeight - getTopMargin() - getBottomMargin();
    // A content area of 200 by 100 gives a button of 20 by 15, placed 180 across and 85 down.
    holdButton->setBounds ((int) (getLeftMargin() + cw - 0.1f * cw), (int) (getTopMargin() + titleHeight + ch - 0.15f * ch), (int) (0.1f * cw),
                           (int) (0.15f * ch));
}
