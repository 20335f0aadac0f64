#pragma once

#include "ui/framework/ControlEditorItem.h"
#include "ui/framework/PluginDesign.h"
#include "ui/framework/PluginHeaderDelegate.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class Preset;
class PresetDirectory;
class PresetManager;

// The header bar as the editor drives it: the preset name and list, the browser's selection,
// folders and categories, undo and redo, the alert, and the panels it opens over the pages.
// Its requests come back through the PluginHeaderDelegate it is given.
class EditorHeader
{
public:
    virtual ~EditorHeader() = default;

    virtual juce::Component& getComponent() = 0;
    // The panels the header opens over the pages, front-most last; the editor holds them as
    // hidden children and gives them the area below the header.
    virtual std::vector<juce::Component*> getOverlays() = 0;

    // The processor's preset library; null for none.
    virtual void setPresetManager (PresetManager* presetManager) = 0;
    virtual void setDelegate (PluginHeaderDelegate* delegate) = 0;
    virtual void setPresetName (juce::String name) = 0;
    virtual void setPresetList (std::vector<Preset*> presets) = 0;
    virtual void setDirectoryList (std::vector<PresetDirectory*> directories) = 0;
    virtual void setSelectedCategories (std::vector<juce::String> categories) = 0;
    // Marks the preset in the browser's list.
    virtual void selectPresetInBrowser (Preset* preset) = 0;
    virtual void setUndoRedoEnabled (bool canUndo, bool canRedo) = 0;
    // Tells the user of a failure, in words.
    virtual void showAlert (juce::String message) = 0;
};

// One row the value editor shows: the host parameter and the container's item.
struct ControlEditorRow
{
    juce::RangedAudioParameter* target = nullptr;
    ControlEditorItem item { {}, nullptr };
};

// The panel that edits a control's value as text, opened over the pages by a right-click.
class ValueEditorPanel
{
public:
    virtual ~ValueEditorPanel() = default;

    virtual juce::Component& getComponent() = 0;
    // Where a typed or reset value becomes an undo step.
    virtual void setUndoManager (juce::UndoManager* undoManager) = 0;
    // How many rows the panel can show at once.
    virtual std::size_t getNumRows() const = 0;
    // Shows the rows (no more than getNumRows()) and opens the panel.
    virtual bool open (std::vector<ControlEditorRow> rows) = 0;
};

// Makes the editor's header bar and value editor. The framework draws neither: a shell that
// knows the product's chrome implements this.
class EditorChrome
{
public:
    virtual ~EditorChrome() = default;

    virtual std::unique_ptr<EditorHeader> createHeader (const PluginDesign::HeaderArtwork& artwork) const = 0;
    virtual std::unique_ptr<ValueEditorPanel> createValueEditor() const = 0;
};
