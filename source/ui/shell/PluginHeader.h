#pragma once

#include "ui/framework/EditorChrome.h"
#include "ui/framework/PluginHeaderDelegate.h"
#include "ui/framework/look/PresetButtonLookAndFeel.h"
#include "ui/shell/OverlaysManager.h"
#include "ui/shell/PresetBrowser.h"
#include "ui/shell/UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

class PresetManager;

// The preset name's look: one line in the middle of the button, cut with "…" when it does not
// fit, never wrapped into lines too small to read.
class PresetNameLookAndFeel : public PresetButtonLookAndFeel
{
public:
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
};

// The bar across the top of the editor: product icon, name and version (or the new-version
// notice), the preset area with previous, name and next, dice, undo and redo, and the maker's
// logo. It owns the about panel and the preset browser and turns every browser request into a
// call of the editor's PluginHeaderDelegate.
class PluginHeader : public juce::Component, public EditorHeader, public PresetBrowserDelegate
{
public:
    // The update check asks updateServer in the background; an empty address asks nobody.
    PluginHeader (const juce::XmlElement* headerIcon, juce::Image headerImage, juce::Image aboutImage,
                  const juce::XmlElement* logo, std::vector<juce::String> presetCategories, bool showsPresetPackInfo,
                  std::string productIdentifier, juce::String updateServer = UpdateCheck::configuredServer());
    ~PluginHeader() override;

    juce::Component& getComponent() override { return *this; }
    // The preset browser, the about panel and the alert.
    std::vector<juce::Component*> getOverlays() override;
    void setPresetManager (PresetManager* manager) override { presetManager = manager; }
    void setDelegate (PluginHeaderDelegate* newDelegate) override { delegate = newDelegate; }
    void setPresetList (std::vector<Preset*> presets) override;
    void setPresetName (juce::String name) override;
    void setDirectoryList (std::vector<PresetDirectory*> directories) override;
    void setSelectedCategories (std::vector<juce::String> categories) override;
    void selectPresetInBrowser (Preset* preset) override;
    void setUndoRedoEnabled (bool canUndo, bool canRedo) override;
    void showAlert (juce::String message) override;

    void resized() override;

    void toggleAboutOverlay();
    void togglePresetBrowser();
    void selectPreviousPreset();
    void selectNextPreset();
    void openMakerWebsite();
    void openInstallPage (const std::string& productIdentifier);

    // Renders an icon path once into a size x size image, stroked in white.
    static juce::Image renderIconImage (const juce::Path& path, float size, float factor);

    void directorySelected (PresetDirectory* directory) override;
    void presetSelected (Preset* preset) override;
    void saveRequested() override;
    void saveAsRequested (juce::String name, std::vector<juce::String> categories, juce::File overwriting) override;
    void deleteRequested() override;
    void categoriesChanged (std::vector<juce::String> categories) override;
    void searchTextChanged (juce::String text) override;
    void favouritesChanged() override;
    juce::File fileToOverwrite (const juce::String& name, bool& oneOfSeveral) override;
    std::vector<juce::String> categoriesOf (const Preset* preset) override;

    std::unique_ptr<OverlaysManager> overlaysManager;
    PresetBrowser* presetBrowser = nullptr;
    PresetManager* presetManager = nullptr;
    PluginHeaderDelegate* delegate = nullptr;
    juce::Image headerImage;
    std::unique_ptr<juce::Drawable> iconDrawable;
    std::unique_ptr<juce::Drawable> logoDrawable;
    // Declared before the buttons that use it, so it outlives them.
    PresetButtonLookAndFeel lookAndFeel;
    PresetNameLookAndFeel presetNameLookAndFeel;
    juce::ImageButton iconImageButton;
    juce::DrawableButton iconButton { "APP", juce::DrawableButton::ImageStretched };
    juce::DrawableButton logoButton { "QANDEL", juce::DrawableButton::ImageStretched };
    juce::TextButton versionButton;
    juce::TextButton newVersionButton;
    juce::ImageButton diceButton, undoButton, redoButton;
    juce::Component presetArea;
    juce::TextButton presetNameButton;
    juce::ArrowButton previousButton { "previous", 0.5f, juce::Colours::white };
    juce::ArrowButton nextButton { "next", 0.0f, juce::Colours::white };
    std::vector<Preset*> presetList;
    juce::String lastSaveAsName;

private:
    // The current preset, when it is a user preset and the one the browser shows: what
    // "SAVE" and "DELETE" may act on, through its own file (whatever its name).
    Preset* currentUserPresetShownByBrowser() const;
    // Selects the rows one after the other in the direction of step (1 or -1), wrapping, until
    // a preset loads; the first failure of the walk is shown, the others are not.
    void stepThroughPresets (int step);
    bool steppingThroughPresets = false;
    bool alertShownWhileStepping = false;
};
