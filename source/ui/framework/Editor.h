#pragma once

#include "engine/PluginProcessor.h"
#include "ui/framework/ContainerBuilder.h"
#include "ui/framework/PageSelector.h"
#include "ui/framework/PluginDesign.h"
#include "ui/framework/PluginHeaderDelegate.h"
#include "ui/framework/UIContainer.h"
#include "ui/framework/look/DesignMetrics.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

class ControlEditorOverlay;
class Page;
class PluginHeader;
class PresetManager;
class Section;

// The editor a design describes: one container per described parameter, placed in the section
// that lists it and bound to the host parameter tree and the kernel's display slots; the header
// bar; the pages with a page selector; the hidden overlays; the enable rules and visibility
// switches; a size chosen from the design and the screen. After construction it only polls (its
// timer) and reacts (its parameter listener and the three delegate interfaces).
//
// Threads: everything runs on the message thread except parameterChanged, which runs on
// whichever thread set the parameter (the audio thread under host automation). The listener
// only stores into atomics prepared at construction; the timer takes a rule's or switch's flag
// with an exchange before it reads the values.
//
// Each editor carries its own design metrics (DesignMetricsProvider), so two editors open at
// different sizes in one process each draw at their own size.
class Editor : public juce::AudioProcessorEditor,
               public juce::AudioProcessorValueTreeState::Listener,
               public PluginHeaderDelegate,
               public UIContainerDelegate,
               public PageSelectorDelegate,
               public juce::Timer,
               public DesignMetricsProvider
{
public:
    // Takes ownership of the design; deletes the builder before it returns. Message thread.
    // A subclass that overrides parameterChanged passes startListeningNow = false and calls
    // startListening() at the end of its own constructor: a listener call arriving from the
    // audio thread while the subclass is still being constructed would otherwise race with
    // its construction.
    Editor (PluginProcessor* processor, PluginDesign* design, ContainerBuilder* builder, bool startListeningNow = true);
    void startListening();
    // Removes every parameter listener this editor added; once it returns no call is in flight.
    // A subclass whose parameterChanged override writes to its own members calls it first thing
    // in its destructor. Calling it again does nothing.
    void stopListening();
    ~Editor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Escape closes the overlay in front wherever the keyboard focus is inside the editor, so it
    // never depends on which component the window system last handed the focus to.
    bool keyPressed (const juce::KeyPress& key) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    void applyRules();
    void applyEnableRule (EnableRule* rule);
    void applyVisibilitySwitch (VisibilitySwitch* visibilitySwitch);
    // The host parameter's current plain value; 0 for an editor-only slot.
    float getParameterValue (int parameterIndex);
    bool isParameter (const juce::String& parameterID, int parameterIndex);
    void refreshPresetList();

    void showControlEditor (std::vector<ControlEditorItem> items) override;
    void pageSelected (int index) override;

    void selectDirectory (PresetDirectory* directory) override;
    void loadPreset (Preset* preset) override;
    void savePreset (Preset* preset) override;
    void savePresetAs (juce::String name, std::vector<juce::String> categories) override;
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

    // Owned: the container of each parameter index that has one.
    std::map<int, UIContainer*> containers;
    PluginProcessor* processor = nullptr;
    // Owned.
    PluginDesign* design = nullptr;
    std::unique_ptr<ControlEditorOverlay> controlEditorOverlay;
    // The processor's preset library; null for a processor without one (no preset actions).
    PresetManager* presetManager = nullptr;
    // The design's header (the editor made it from the design's artwork and owns it).
    PluginHeader* header = nullptr;
    std::unique_ptr<PageSelector> pageSelector;
    // The value editor, the browser, the about panel and the alert: the children Escape closes.
    std::vector<juce::Component*> overlays;
    // Every section's own rule, then the design's rules.
    std::vector<EnableRule*> enableRules;
    bool constructionFinished = false;
    DesignMetrics metrics;

private:
    // What the parameter listener writes for one rule or switch: prepared at construction and
    // never resized, so the listener neither allocates nor locks.
    struct RuleFeed
    {
        explicit RuleFeed (std::size_t numConditions) : values (numConditions) {}
        std::vector<std::atomic<int>> values;
        std::atomic<bool> dirty { false };
    };
    struct SwitchFeed
    {
        std::atomic<int> value { 0 };
        std::atomic<bool> dirty { false };
    };
    // One thing a parameter's change feeds: a rule's condition or a switch.
    struct Watch
    {
        RuleFeed* rule = nullptr;
        std::size_t condition = 0;
        SwitchFeed* visibilitySwitch = nullptr;
    };

    void buildContainers (ContainerBuilder& builder);
    void colourDestinationDropdowns (const std::vector<int>& destinationIndices);
    void buildRuleFeeds();
    void primeRules();
    void takeListenerValues();
    void chooseSize();
    std::vector<Section*> allSections() const;

    std::unique_ptr<PluginHeader> ownedHeader;
    std::vector<VisibilitySwitch*> visibilitySwitches;
    std::vector<std::unique_ptr<RuleFeed>> ruleFeeds;     // parallel to enableRules
    std::vector<std::unique_ptr<SwitchFeed>> switchFeeds; // parallel to visibilitySwitches
    // Built before any listener is added and never changed afterwards: the listener only reads.
    std::map<juce::String, std::vector<Watch>> watches;
    std::vector<juce::String> listenedIDs;
    // Message thread only: each rule's last result, and the rules that grey each control.
    std::map<const EnableRule*, bool> rulePasses;
    std::map<int, std::vector<const EnableRule*>> rulesByTarget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
