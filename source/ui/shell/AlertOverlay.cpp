/*
 * Draws a modal-looking error box over the dimmed pages and closes it again on a button press or
 * key. The constructor sets up colours and handlers once; each message then goes through
 * showMessage, which fills the label, shows the overlay and lays it out. The layout stores
 * panelBounds, and painting reads it back, so the drawn box and the labels placed in it agree.
 */
#include "ui/shell/AlertOverlay.h"

#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/Palette.h"
#include "ui/shell/ShellColours.h"

AlertOverlay::AlertOverlay()
{
    opacity = 0.6f;
    setWantsKeyboardFocus (true);

    titleLabel.setText ("SOMETHING WENT WRONG", juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (Palette::accentRed));
    titleLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setMinimumHorizontalScale (1.0f);
    // The labels let mouse presses through, so a press on the text is handled by the overlay
    // itself.
    for (auto* label : { &titleLabel, &messageLabel })
    {
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    okButton.setColour (juce::TextButton::buttonColourId, ShellColours::raised());
    okButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    okButton.setWantsKeyboardFocus (false);
    okButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (okButton);
}

void AlertOverlay::showMessage (const juce::String& message)
{
    messageLabel.setText (message, juce::dontSendNotification);
    setVisible (true);
    // Comes after setVisible because a component can take the keyboard focus only while it is
    // showing.
    toFront (true);
    resized();
}

bool AlertOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey || key == juce::KeyPress::returnKey)
    {
        setVisible (false);
        return true;
    }
    return false;
}

void AlertOverlay::paint (juce::Graphics& g)
{
    // The pages stay dimly visible around the box, which is drawn solid.
    g.setColour (panelColour());
    g.fillRect (getLocalBounds());
    const auto box = panelBounds.toFloat();
    g.setColour (ShellColours::darkPanel (0xff));
    g.fillRoundedRectangle (box, 0.04f * box.getHeight());
    g.setColour (juce::Colour (Palette::accentRed));
    g.drawRoundedRectangle (box.reduced (1.0f), 0.04f * box.getHeight(), 2.0f);
}

void AlertOverlay::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    // The width gives up the rounded margin twice, so both sides match: 1003 wide leaves 200, 603
    // and 200.
    panelBounds = juce::Rectangle<int> (W / 5, H / 4, W - 2 * (W / 5), H / 2);

    // For a box of 600 by 300 the margin is 25, which leaves 550 by 250 in five rows of 50: one
    // for the title, three for the message, one for the button.
    auto area = panelBounds.reduced (juce::jmax (2, panelBounds.getHeight() / 12));
    const int row = area.getHeight() / 5;
    titleLabel.setBounds (area.removeFromTop (row));
    okButton.setBounds (area.removeFromBottom (row).withSizeKeepingCentre (juce::jmax (1, area.getWidth() / 4), row));
    messageLabel.setBounds (area);

    const auto font = getDesignFont (DesignMetrics::of (*this));
    titleLabel.setFont (font.withHeight (0.7f * (float) row));
    messageLabel.setFont (font.withHeight (0.55f * (float) row));
}
