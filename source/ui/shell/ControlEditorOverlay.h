#pragma once

#include "ui/framework/ControlEditorItem.h"
#include "ui/framework/EditorChrome.h"
#include "ui/framework/look/PresetButtonLookAndFeel.h"
#include "ui/shell/Overlay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ControlEditorParameterDelegate
{
public:
    virtual ~ControlEditorParameterDelegate() = default;
    // A row has set or reset its value.
    virtual void editingFinished() = 0;
};

// One row of the value editor: the parameter's name, its value as text with its unit, "OK"
// and "Set to default value". Works on any ranged host parameter (float, integer, boolean):
// values are limited and snapped by the parameter's own range.
class ControlEditorParameter : public juce::Component
{
public:
    ControlEditorParameter();
    ~ControlEditorParameter() override;

    void loadParameter (ControlEditorRow row);
    // Sets the typed value; text that is not a finite number (optionally followed by the
    // shown unit) is refused, marked in red and nothing changes. Returns whether it was set.
    bool applyText();
    void resetToDefault();

    static std::string unitSuffix (const Parameter* parameter);
    // The number at the start of text, when the rest is nothing or the unit; no value for
    // anything else, and for infinities and NaN.
    static std::optional<float> parseValue (const juce::String& text, const juce::String& unit);

    void resized() override;

    // Declared first: it outlives the field and buttons that use it.
    PresetButtonLookAndFeel lookAndFeel;
    ControlEditorParameterDelegate* delegate = nullptr;
    // Where a typed or reset value becomes an undo step of its own; none: it joins whatever
    // transaction is open.
    juce::UndoManager* undoManager = nullptr;
    juce::RangedAudioParameter* target = nullptr;
    Parameter* parameter = nullptr;
    bool hasCustomRange = false;
    float customDefault = 0.0f;
    juce::String unitText;
    float customMin = 0.0f, customMax = 0.0f;
    RangeConverter toNormalised = nullptr;
    RangeConverter toPlain = nullptr;
    juce::Label nameLabel;
    juce::TextEditor valueEditor;
    juce::Label unitLabel;
    juce::TextButton okButton { "OK" };
    juce::TextButton defaultButton { "Set to default value" };

private:
    bool isRateShownAsPeriod() const;
    // Sets a plain value of the target, limited and snapped by its range; nothing when equal.
    void setPlainValue (float value);
    void markRefused (bool refused);
};

// The value editor: one or two rows on an opaque panel over the pages, opened by a right-click
// on a control; a press beside the panel closes it without changing anything.
class ControlEditorOverlay : public Overlay, public ValueEditorPanel, public ControlEditorParameterDelegate
{
public:
    ControlEditorOverlay();

    // Shows the given rows (at most two, those with a target) and opens the overlay with the
    // focus in the first value field. Returns false, leaving everything as it was, without rows.
    bool open (std::vector<ControlEditorRow> newRows) override;

    juce::Component& getComponent() override { return *this; }
    std::size_t getNumRows() const override { return rows.size(); }
    void editingFinished() override;
    void setUndoManager (juce::UndoManager* manager) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::vector<std::unique_ptr<ControlEditorParameter>> rows;
    std::vector<ControlEditorRow> rowData;
};
