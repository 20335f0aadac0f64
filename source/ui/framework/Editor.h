#pragma once

#include "engine/PluginProcessor.h"
#include "ui/framework/ContainerBuilder.h"
#include "ui/framework/EditorChrome.h"
#include "ui/framework/PageSelector.h"
#include "ui/framework/ParameterBindings.h"
#include "ui/framework/PluginDesign.h"
#include "ui/framework/PluginHeaderDelegate.h"
#include "ui/framework/UIContainer.h"
#include "ui/framework/VBlankRefresh.h"
#include "ui/framework/look/DesignMetrics.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <vector>

class Page;
class PresetManager;
class Section;

// The editor a design describes: one container per described parameter, placed in the section
// that lists it and bound to the host parameter tree and the kernel's display slots; the header
// bar; the pages with a page selector; the hidden overlays; the enable rules and visibility
// switches; a size chosen from the design and the screen. After construction it only polls (its
// timer, or on screen its window's vertical blank) and reacts (its parameter bindings and the three delegate interfaces).
//
// Threads: everything runs on the message thread. Host and audio-thread changes of a parameter
// only mark it in the bindings; the timer delivers them to the rules, switches and whatever
// else subscribed.
//
// Each editor carries its own design metrics (DesignMetricsProvider), so two editors open at
// different sizes in one process each draw at their own size.
class Editor : public juce::AudioProcessorEditor,
               public PluginHeaderDelegate,
               public UIContainerDelegate,
               public PageSelectorDelegate,
               public juce::Timer,
               public DesignMetricsProvider
{
public:
    // Takes ownership of the design; deletes the builder before it returns; the chrome makes the
    // header and the value editor, which the editor owns. Message thread.
    Editor (PluginProcessor* processor, PluginDesign* design, ContainerBuilder* builder, const EditorChrome& chrome);
    ~Editor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Escape closes the overlay in front wherever the keyboard focus is inside the editor, so it
    // never depends on which component the window system last handed the focus to.
    bool keyPressed (const juce::KeyPress& key) override;

    void timerCallback() override;

    void applyRules();
    void applyEnableRule (EnableRule* rule);
    void applyVisibilitySwitch (VisibilitySwitch* visibilitySwitch);
    // The host parameter's current plain value; 0 for an editor-only slot.
    float getParameterValue (int parameterIndex);
    void refreshPresetList();

    void showControlEditor (std::vector<ControlEditorItem> items) override;
    void pageSelected (int index) override;

    void selectDirectory (PresetDirectory* directory) override;
    void loadPreset (Preset* preset) override;
    void savePreset (Preset* preset) override;
    void savePresetAs (juce::String name, std::vector<juce::String> categories, juce::File overwriting) override;
    void deletePreset (Preset* preset) override;
    void setCategoryFilter (std::vector<juce::String> categories) override;
    void setSearchText (juce::String text) override;
    void favouritesChanged() override;
    void randomise() override;
    void undo() override;
    void redo() override;
    void presetBrowserClosed() override;

    const DesignMetrics& getDesignMetrics() const noexcept override { return metrics; }

    // The size an editor opens at without a stored size: the design width, at most 0.8 of the
    // main display's user area (no main display: the design width), height in the design's
    // aspect.
    static juce::Point<float> initialSize (int designWidth, int designHeight, const juce::Displays::Display* mainDisplay);

    PluginProcessor* processor = nullptr;
    // The road from the host parameters to everything this editor shows; its timer delivers.
    std::unique_ptr<ParameterBindings> bindings;
    // Owned: the container of each parameter index that has one.
    std::map<int, UIContainer*> containers;
    // Owned.
    PluginDesign* design = nullptr;
    std::unique_ptr<ValueEditorPanel> controlEditorOverlay;
    // The processor's preset library; null for a processor without one (no preset actions).
    PresetManager* presetManager = nullptr;
    // The design's header (the editor made it from the design's artwork and owns it).
    EditorHeader* header = nullptr;
    std::unique_ptr<PageSelector> pageSelector;
    // The value editor, the browser, the about panel and the alert: the children Escape closes.
    std::vector<juce::Component*> overlays;
    // Every section's own rule, then the design's rules.
    std::vector<EnableRule*> enableRules;
    bool constructionFinished = false;
    DesignMetrics metrics;
    // How often categories the background check finds refresh the list, in timer ticks.
    static constexpr int ticksBetweenCategoryRefreshes = 8;
    int ticksSinceCategoriesShown = 0;

private:
    void buildContainers (ContainerBuilder& builder);
    void colourDestinationDropdowns (const std::vector<int>& destinationIndices);
    void subscribeRules();
    void primeRules();
    void chooseSize();
    std::vector<Section*> allSections() const;
    // After a save over or a delete of a listed preset: the list and the name as they are now,
    // and a failure in words.
    void showPresetActionResult (const juce::Result& result);

    std::unique_ptr<EditorHeader> ownedHeader;
    std::vector<VisibilitySwitch*> visibilitySwitches;
    std::vector<ParameterBindings::Subscription> ruleSubscriptions;
    // Message thread only: each rule's last result, and the rules that grey each control.
    std::map<const EnableRule*, bool> rulePasses;
    std::map<int, std::vector<const EnableRule*>> rulesByTarget;
    // The containers' values in the map's order; the timer takes them from here.
    std::vector<UIContainer*> refreshOrder;
    // On screen the window's vertical blank runs the refresh instead of the timer.
    std::unique_ptr<VBlankRefresh> vBlankRefresh;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
