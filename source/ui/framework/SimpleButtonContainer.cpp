/*
 * Shows a push button that fills the container inside its margins and passes its clicks on to the
 * delegate. Colour and greyed state are held both in the base class and in the look and feel that
 * draws the button, so the setters update both.
 */
#include "ui/framework/SimpleButtonContainer.h"

SimpleButtonContainer::SimpleButtonContainer (Parameter* boundParameter, std::string containerName)
    : UIContainer (boundParameter, containerName)
{
    button = std::make_unique<LeftClickTextButton>();
    addAndMakeVisible (*button);
    button->setLookAndFeel (&lookAndFeel);
    // The caption keeps the label's own case; only the (hidden) title is upper case.
    button->setButtonText (juce::String (containerName));
    button->onClick = [this] { buttonClicked (button.get()); };
    lookAndFeel.greyedOut = greyedOut;
    lookAndFeel.accentColour = accentColour;
    hideTitle();
}

SimpleButtonContainer::~SimpleButtonContainer()
{
    // The button lets go of the look and feel while both still exist, since JUCE expects a look
    // and feel to have no users left when it is destroyed.
    button->setLookAndFeel (nullptr);
    button.reset();
}

void SimpleButtonContainer::attach (ParameterBindings&) {}

void SimpleButtonContainer::buttonClicked (juce::Button*)
{
    // Without a delegate the click is dropped.
    if (delegate != nullptr)
        delegate->buttonClicked (this);
}

void SimpleButtonContainer::setColour (std::uint32_t argb)
{
    accentColour = juce::Colour (argb);
    lookAndFeel.accentColour = accentColour;
    repaint();
}

void SimpleButtonContainer::setGreyedOut (bool shouldBeGreyed)
{
    UIContainer::setGreyedOut (shouldBeGreyed);
    lookAndFeel.greyedOut = shouldBeGreyed;
}

void SimpleButtonContainer::resized()
{
    UIContainer::resized();
    if (button == nullptr)
        return;
    const float left = getLeftMargin();
    const float top = getTopMargin();
    button->setBounds ((int) left, (int) top, (int) ((float) getWidth() - left - getRightMargin()),
                       (int) ((float) getHeight() - top - getBottomMargin()));
}
