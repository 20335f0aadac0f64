#pragma once

#include "ui/shell/AboutOverlay.h"
#include "ui/shell/AlertOverlay.h"
#include "ui/shell/PresetBrowser.h"

#include <vector>

// The header's overlays: the about panel and the preset browser, of which the header's toggles
// keep at most one open, and the alert, which tells of a failure in front of everything. Each
// overlay comes to the front when it opens, also in front of the editor's value editor.
class OverlaysManager
{
public:
    OverlaysManager (PresetBrowserDelegate* browserDelegate, const juce::XmlElement* iconDocument,
                     juce::Image aboutImage, bool showsPresetPackInfo, std::vector<juce::String> presetCategories);
    virtual ~OverlaysManager();

    // Shows target when it was hidden and hides every other overlay of the list; hides target
    // when it was shown.
    void toggle (Overlay* target);
    // Opens the alert with this message, in front of every other overlay.
    void showAlert (const juce::String& message);

    std::vector<Overlay*> overlays;
    std::unique_ptr<AboutOverlay> aboutOverlay;
    std::unique_ptr<PresetBrowser> presetBrowser;
    std::unique_ptr<AlertOverlay> alertOverlay;
};
