#pragma once

#include "ui/shell/AboutOverlay.h"
#include "ui/shell/PresetBrowser.h"

#include <vector>

// The header's two overlays, the about panel and the preset browser, of which the header's
// toggles keep at most one open.
class OverlaysManager
{
public:
    OverlaysManager (PresetBrowserDelegate* browserDelegate, const juce::XmlElement* iconDocument,
                     juce::Image aboutImage, bool showsPresetPackInfo, std::vector<juce::String> presetCategories);
    virtual ~OverlaysManager();

    // Shows target when it was hidden and hides every other overlay of the list; hides target
    // when it was shown.
    void toggle (Overlay* target);

    std::vector<Overlay*> overlays;
    std::unique_ptr<AboutOverlay> aboutOverlay;
    std::unique_ptr<PresetBrowser> presetBrowser;
};
