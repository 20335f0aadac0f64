#pragma once

#include "ui/shell/Overlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The product's identity over the pages: icon, name, version and a link to the maker's site.
// Its panel is the whole overlay, so only the header's toggles close it.
class AboutOverlay : public Overlay
{
public:
    AboutOverlay (const juce::XmlElement* iconDocument, juce::Image aboutImage);

    void resized() override;

    juce::Component infoArea;
    std::unique_ptr<juce::Drawable> iconDrawable;
    juce::DrawableButton iconButton { "APP", juce::DrawableButton::ImageStretched };
    juce::ImageComponent iconImage;
    juce::Label nameLabel;
    juce::Label versionLabel;
    // Given its address when built: assigning a URL later copies an empty block through a null
    // pointer inside JUCE.
    juce::HyperlinkButton websiteLink;
};
