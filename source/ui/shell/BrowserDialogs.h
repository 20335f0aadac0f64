#pragma once

#include "ui/framework/look/PresetButtonLookAndFeel.h"
#include "ui/shell/CategoriesSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class ConfirmDialogDelegate
{
public:
    virtual ~ConfirmDialogDelegate() = default;
    virtual void confirmed (int mode) = 0;
};

class SaveAsDialogDelegate
{
public:
    virtual ~SaveAsDialogDelegate() = default;
    virtual void saveAs (juce::String name, std::vector<juce::String> categories) = 0;
};

// What a confirmation is about.
struct ConfirmDialogMode
{
    enum : int
    {
        Delete = 0,
        Overwrite = 1,         // "SAVE" over the selected user preset
        OverwriteBySaveAs = 2  // a save-as under the name of an existing user preset
    };
};

// A dialog inside the preset browser: dims the whole browser and draws a box in its middle,
// around panelBounds. While shown it takes every click on the browser.
class Dialog : public juce::Component
{
public:
    Dialog();
    void paint (juce::Graphics& g) override;
    // Escape cancels, like the dialog's "CANCEL".
    bool keyPressed (const juce::KeyPress& key) override;

    // Declared first, so it outlives every child of the subclasses.
    PresetButtonLookAndFeel lookAndFeel;
    juce::Rectangle<float> panelBounds;

protected:
    static void styleButton (juce::TextButton& button, juce::Colour outline);
};

// Asks before a preset is deleted or overwritten.
class ConfirmDialog : public Dialog
{
public:
    explicit ConfirmDialog (ConfirmDialogDelegate* owner);
    ~ConfirmDialog() override;

    // fileName, for an overwrite: the file written over, named in the question.
    void setMode (int newMode, const juce::String& fileName = {});
    void confirmClicked();

    void visibilityChanged() override;
    void resized() override;

    ConfirmDialogDelegate* delegate = nullptr;
    juce::Label messageLabel;
    juce::TextButton confirmButton;
    juce::TextButton cancelButton { "CANCEL" };
    int mode = ConfirmDialogMode::Delete;
};

// Asks for the name and categories of a new preset. A name the preset library would refuse
// keeps "SAVE" disabled and says why in place of the title.
class SaveAsDialog : public Dialog
{
public:
    explicit SaveAsDialog (SaveAsDialogDelegate* owner);
    ~SaveAsDialog() override;

    void saveClicked();
    // Re-checks the name: enables "SAVE" and shows the reason when it cannot be saved.
    void nameChanged();
    bool canSave() const;

    void visibilityChanged() override;
    void resized() override;

    CategoriesSelector categoriesSelector;
    SaveAsDialogDelegate* delegate = nullptr;
    juce::Label titleLabel;
    juce::TextEditor nameField;
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton cancelButton { "CANCEL" };
    // Why the name in the field cannot be saved; empty when it can.
    juce::String problem;
};

// Why a preset name cannot become a file in the user's Presets folder, in words for the user;
// empty for a name the preset library accepts. A name in any script is accepted: the editor
// draws the letters its own typeface lacks with a system typeface that has them.
juce::String describePresetNameProblem (const juce::String& name);
