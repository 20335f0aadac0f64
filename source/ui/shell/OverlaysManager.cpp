#include "ui/shell/OverlaysManager.h"

OverlaysManager::OverlaysManager (PresetBrowserDelegate* browserDelegate, const juce::XmlElement* iconDocument,
                                  juce::Image aboutImage, bool showsPresetPackInfo,
                                  std::vector<juce::String> presetCategories)
{
    aboutOverlay = std::make_unique<AboutOverlay> (iconDocument, aboutImage);
    presetBrowser = std::make_unique<PresetBrowser> (std::move (presetCategories), showsPresetPackInfo);
    presetBrowser->delegate = browserDelegate;
    overlays = { aboutOverlay.get(), presetBrowser.get() };
}

OverlaysManager::~OverlaysManager()
{
    overlays.clear();
    aboutOverlay.reset();
    presetBrowser.reset();
}

void OverlaysManager::toggle (Overlay* target)
{
    const bool wasVisible = target != nullptr && target->isVisible();
    for (auto* overlay : overlays)
        overlay->setVisible (overlay == target && ! wasVisible);
}
