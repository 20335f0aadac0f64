#include "ui/views/XYMidiPad.h"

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
    holdID = holdParameter->identifier;
    holdButton = std::make_unique<OnOffContainer> (holdParameter, containerName, std::vector<std::string> { "HOLD", "HOLD" });
    holdButton->hideTitle();
    addAndMakeVisible (*holdButton);
}

XYMidiContainer::~XYMidiContainer()
{
    stopListeningToAxes();
    if (holdButton != nullptr)
        stopListeningTo (holdID);
}

void XYMidiContainer::attach (ParameterBindings& bindings)
{
    auto& treeState = bindings.state;
    XYControlContainer<XYMidiView>::attach (bindings);
    if (holdButton == nullptr)
        return;
    holdButton->attach (bindings);
    listenTo (holdID);
    if (auto* holdHost = ContainerSupport::hostParameterOf (treeState, holdID))
        view->setHold (ContainerSupport::roundToInt (holdHost->getValue()) != 0);
}

void XYMidiContainer::parameterChanged (const juce::String& parameterID, float newValue)
{
    XYControlContainer<XYMidiView>::parameterChanged (parameterID, newValue);
    if (holdButton == nullptr || parameterID != juce::StringRef (holdID.c_str()))
        return;
    const bool on = ContainerSupport::roundToInt (newValue) != 0;
    if (juce::MessageManager::existsAndIsCurrentThread())
        view->setHold (on);
    else
        pendingHold = on ? 1 : 0;
}

void XYMidiContainer::refresh()
{
    const int pending = pendingHold.exchange (-1);
    if (pending >= 0)
        view->setHold (pending != 0);
    XYControlContainer<XYMidiView>::refresh();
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
    holdButton->setBounds ((int) (getLeftMargin() + cw - 0.1f * cw), (int) (getTopMargin() + titleHeight + ch - 0.15f * ch), (int) (0.1f * cw),
                           (int) (0.15f * ch));
}
