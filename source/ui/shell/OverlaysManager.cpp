#include "ui/shell/OverlaysManager.h"

OverlaysManager::OverlaysManager (PresetBrowserDelegate* browserDelegate, const juce::XmlElement* iconDocument,
                                  juce::Image aboutImage, bool showsPresetPackInfo,
                                  std::vector<juce::String> presetCategories)
{
    aboutOverlay = std::make_unique<AboutOverlay> (iconDocument, aboutImage);
    presetBrowser = std::make_unique<PresetBrowser> (std::move (presetCategories), showsPresetPackInfo);
    presetBrowser->delegate = browserDelegate;
    alertOverlay = std::make_unique<AlertOverlay>();
    overlays = { aboutOverlay.get(), presetBrowser.get() };
}

OverlaysManager::~OverlaysManager()
{
    overlays.clear();
    alertOverlay.reset();
    aboutOverlay.reset();
    presetBrowser.reset();
}

void OverlaysManager::toggle (Overlay* target)
{
    const bool wasVisible = target != nullptr && target->isVisible();
    for (auto* overlay : overlays)
        overlay->setVisible (overlay == target && ! wasVisible);
    // Whichever panel opens is in front: of the other overlays and of the value editor.
    if (target != nullptr && target->isVisible())
        target->toFront (true);
    // An open alert stays in front of what it is about.
    if (alertOverlay->isVisible())
        alertOverlay->toFront (true);
}

void OverlaysManager::showAlert (const juce::String& message)
{
    alertOverlay->showMessage (message);
}
