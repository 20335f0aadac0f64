/*
 * Checks preset names and runs the two dialogs that ask before a preset is deleted, overwritten or
 * saved under a new name. Both dialogs share the dimmed background, the box around panelBounds and
 * the Escape handling of their base. Neither touches a preset: the confirming button hides the
 * dialog and then calls the delegate, while cancelling only hides it. The name check feeds the
 * save-as dialog, where its text decides both the title and whether saving is possible.
 */
#include "ui/shell/BrowserDialogs.h"

#include "platform/UnicodeText.h"
#include "presets/PresetManager.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/shell/ShellColours.h"

namespace
{
const juce::Colour blueOutline { Palette::accentBlue };
const juce::Colour redOutline { Palette::accentRed };

juce::String confirmMessage (int mode)
{
    switch (mode)
    {
        case ConfirmDialogMode::Delete: return "Are you sure you want to delete this preset?";
        case ConfirmDialogMode::Overwrite:
        case ConfirmDialogMode::OverwriteBySaveAs: return "Are your sure you want to overwrite this preset?";
        default: return {};
    }
}
} // namespace

// PresetManager alone decides whether a name is refused; the tests after the first one only choose
// the wording, and the first that matches wins. An empty name yields no reason either, so callers
// must test for emptiness themselves, as canSave does.
juce::String describePresetNameProblem (const juce::String& name)
{
    // Leading and trailing spaces are dropped when the preset is saved.
    if (name.isEmpty() || PresetManager::isValidPresetName (name.trim()))
        return {};
    if (name.trim().isEmpty())
        return "A NAME NEEDS MORE THAN SPACES";
    if (name.containsAnyOf ("/\\"))
        return "A NAME CANNOT CONTAIN / OR \\";
    if (name.contains (".."))
        return "A NAME CANNOT CONTAIN ..";
    if (name.trim().startsWithChar ('.'))
        return "A NAME CANNOT START WITH A DOT";
    if (PresetManager::nameBytes (name.trim()) > PresetManager::maximumNameBytes)
        return "NAME TOO LONG FOR A FILE: " + juce::String (PresetManager::nameBytes (name.trim())) + " BYTES, AT MOST "
               + juce::String (PresetManager::maximumNameBytes);
    // Steps through whole characters, not bytes, so the parts of a multi-byte letter are not
    // tested one by one.
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return "A NAME CANNOT CONTAIN CONTROL CHARACTERS";
    // Reached when the preset library refuses a name for a reason none of the tests above
    // describes.
    return "THIS NAME CANNOT BE SAVED";
}

Dialog::Dialog() = default;

// Sets the colours the dialogs' buttons have in common. The constructors replace the text colour
// of single buttons afterwards, so this has to run first.
void Dialog::styleButton (juce::TextButton& button, juce::Colour outline)
{
    button.setColour (juce::TextButton::buttonColourId, ShellColours::raised());
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (Palette::background));
    button.setColour (juce::TextButton::textColourOnId, outline);
}

bool Dialog::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress (juce::KeyPress::escapeKey))
        return false;
    // Closes without telling the delegate, which therefore never hears of a cancelled dialog.
    setVisible (false);
    return true;
}

void Dialog::paint (juce::Graphics& g)
{
    const float h = (float) getHeight();
    g.setColour (ShellColours::dimmed);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.015f * h);

    // The box reaches a tenth of the panel's size beyond it on each side: a panel at x 300 and 400
    // wide gives a box at 260 that is 480 wide. The content laid out inside panelBounds so keeps a
    // border.
    const auto box = juce::Rectangle<float> (panelBounds.getX() - 0.1f * panelBounds.getWidth(),
                                             panelBounds.getY() - 0.1f * panelBounds.getHeight(),
                                             juce::jmax (0.0f, 1.2f * panelBounds.getWidth()),
                                             juce::jmax (0.0f, 1.2f * panelBounds.getHeight()));
    g.setColour (ShellColours::darkPanel());
    g.fillRoundedRectangle (box, 0.015f * h);
}

ConfirmDialog::ConfirmDialog (ConfirmDialogDelegate* owner) : delegate (owner)
{
    messageLabel.setLookAndFeel (&lookAndFeel);
    messageLabel.setText (confirmMessage (ConfirmDialogMode::Delete), juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (messageLabel);

    for (auto* button : { &cancelButton, &confirmButton })
    {
        button->setLookAndFeel (&lookAndFeel);
        styleButton (*button, blueOutline);
        addAndMakeVisible (*button);
    }
    confirmButton.setButtonText ("DELETE");
    confirmButton.setColour (juce::TextButton::textColourOnId, redOutline);
    cancelButton.setColour (juce::TextButton::textColourOnId, ShellColours::mutedGrey);

    confirmButton.onClick = [this] { confirmClicked(); };
    cancelButton.onClick = [this] { setVisible (false); };
}

// The shared look belongs to the base class and is destroyed after these children. Clearing the
// pointers first means no child refers to it while the dialog is taken apart.
ConfirmDialog::~ConfirmDialog()
{
    for (juce::Component* c : { (juce::Component*) &messageLabel, (juce::Component*) &confirmButton, (juce::Component*) &cancelButton })
        c->setLookAndFeel (nullptr);
}

// Keeps the question, the button's caption and its colour in step with the mode, which
// confirmClicked later hands back to the delegate. The file name counts only for the two overwrite
// modes. Any other mode value leaves an empty question and a blank caption. Showing the dialog is
// left to the caller.
void ConfirmDialog::setMode (int newMode, const juce::String& fileName)
{
    mode = newMode;
    const bool deleting = mode == ConfirmDialogMode::Delete;
    const bool overwriting = mode == ConfirmDialogMode::Overwrite || mode == ConfirmDialogMode::OverwriteBySaveAs;
    confirmButton.setButtonText (deleting ? "DELETE" : overwriting ? "SAVE" : "");
    confirmButton.setColour (juce::TextButton::textColourOnId,
                             deleting ? redOutline : overwriting ? blueOutline : juce::Colours::transparentBlack);
    messageLabel.setText (overwriting && fileName.isNotEmpty() ? "Are you sure you want to overwrite the file \"" + fileName + "\"?"
                                                                : confirmMessage (mode),
                          juce::dontSendNotification);
}

void ConfirmDialog::confirmClicked()
{
    if (delegate == nullptr)
        return;
    // Hidden before the report, so an owner that looks at the dialog sees it closed.
    setVisible (false);
    delegate->confirmed (mode);
}

// Each showing puts the dialog above its siblings and then gives the confirm button the focus, so
// Return presses it. Escape is not used by the button and travels up to Dialog::keyPressed.
void ConfirmDialog::visibilityChanged()
{
    if (isVisible())
    {
        toFront (true);
        confirmButton.toFront (true);
    }
}

// In a browser of 1000 by 500 the panel is 400 by 100 at (300, 200), with e = 50, f = 5 and g =
// 2.5. The question gets the upper half, 47 high; the buttons start at y 255, each 197 wide and 45
// high, with "CANCEL" at x 502.
void ConfirmDialog::resized()
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();
    panelBounds = { 0.3f * W, 0.4f * H, W - 0.6f * W, H - 0.8f * H };
    const float e = 0.5f * panelBounds.getHeight();
    const float f = 0.1f * e;
    const float g = 0.5f * f;
    const float x = panelBounds.getX(), y = panelBounds.getY(), w = panelBounds.getWidth();

    messageLabel.setBounds ((int) x, (int) y, (int) w, (int) (e - g));
    confirmButton.setBounds ((int) x, (int) (y + e + f), (int) (0.5f * w - g), (int) (e - f));
    cancelButton.setBounds ((int) (x + 0.5f * w + g), (int) (y + e + f), (int) (0.5f * w - g), (int) (e - f));
}

SaveAsDialog::SaveAsDialog (SaveAsDialogDelegate* owner) : delegate (owner)
{
    // The selector gets less than a quarter of the panel's height, so its buttons share one row.
    categoriesSelector.singleLine = true;

    titleLabel.setLookAndFeel (&lookAndFeel);
    titleLabel.setText ("Save preset as...", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (nameField);
    addAndMakeVisible (categoriesSelector);

    for (auto* button : { &cancelButton, &saveButton })
    {
        button->setLookAndFeel (&lookAndFeel);
        styleButton (*button, blueOutline);
        addAndMakeVisible (*button);
    }
    cancelButton.setColour (juce::TextButton::textColourOnId, ShellColours::mutedGrey);

    nameField.setColour (juce::TextEditor::backgroundColourId, ShellColours::raised());
    nameField.setColour (juce::TextEditor::outlineColourId, juce::Colours::white);
    nameField.setColour (juce::TextEditor::focusedOutlineColourId, blueOutline);
    nameField.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameField.setTextToShowWhenEmpty ("ENTER PRESET NAME...", ShellColours::mutedGrey);
    nameField.setSelectAllWhenFocused (true);
    nameField.setMultiLine (false);
    nameField.setJustification (juce::Justification::centredLeft);
    nameField.onTextChange = [this] { nameChanged(); };
    nameField.onReturnKey = [this] { saveClicked(); };
    // A focused text editor handles Return and Escape itself, so they would not reach the dialog's
    // own key handling without these callbacks.
    nameField.onEscapeKey = [this] { setVisible (false); };

    cancelButton.onClick = [this] { setVisible (false); };
    saveButton.onClick = [this] { saveClicked(); };

    // Brings the save button and title in line with the still empty field before the first
    // showing.
    nameChanged();
}

SaveAsDialog::~SaveAsDialog()
{
    for (juce::Component* c : { (juce::Component*) &titleLabel, (juce::Component*) &saveButton, (juce::Component*) &cancelButton })
        c->setLookAndFeel (nullptr);
}

// The length is tested separately because an empty name has no problem text: the title keeps its
// normal wording while saving stays off.
bool SaveAsDialog::canSave() const
{
    return nameField.getTotalNumChars() > 0 && problem.isEmpty();
}

// The joined text is put back without a notification, or this method would be called again from
// within itself. The check must follow, so that it judges the text that will be saved, and problem
// must be set before canSave reads it.
void SaveAsDialog::nameChanged()
{
    // A name pasted in decomposed form shows its letters joined with their marks, as the list
    // will show it (JUCE draws a combining mark as a letter of its own).
    if (const auto typed = nameField.getText(), joined = UnicodeText::composed (typed); joined != typed)
        nameField.setText (joined, juce::dontSendNotification);
    problem = describePresetNameProblem (nameField.getText());
    saveButton.setEnabled (canSave());
    titleLabel.setText (problem.isEmpty() ? juce::String ("Save preset as...") : problem, juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, problem.isEmpty() ? juce::Colours::white : juce::Colour (Palette::accentRed));
}

// Return in the name field arrives here even when the save button is disabled, so canSave is asked
// again. Name and categories are copied before the dialog hides, so whatever the owner does to the
// dialog in response cannot change what it receives.
void SaveAsDialog::saveClicked()
{
    if (delegate == nullptr || ! canSave())
        return;
    const auto name = nameField.getText().trim();
    const auto categories = categoriesSelector.selectedCategories;
    setVisible (false);
    delegate->saveAs (name, categories);
}

// Focusing the field also selects its text, so a name left from an earlier showing is replaced by
// the first letter typed.
void SaveAsDialog::visibilityChanged()
{
    if (isVisible())
    {
        toFront (true);
        nameField.toFront (true);
    }
}

// Four bands of height f, parted by gaps. In a browser of 1000 by 500 the panel is 500 by 200 at
// (250, 150), so f = 50 and g = 5. Title, field and buttons are 45 high, at y 152, 202 and 302;
// the categories get 35 at y 257.
void SaveAsDialog::resized()
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();
    panelBounds = { 0.25f * W, 0.3f * H, W - 0.5f * W, H - 0.6f * H };
    const float f = 0.25f * panelBounds.getHeight();
    const float g = 0.1f * f;
    const float n = 0.5f * g;
    const float x = panelBounds.getX(), y = panelBounds.getY(), w = panelBounds.getWidth();

    titleLabel.setBounds ((int) x, (int) (y + n), (int) w, (int) (f - g));
    nameField.setBounds ((int) x, (int) (y + f + n), (int) w, (int) (f - g));
    categoriesSelector.setBounds ((int) x, (int) (y + 2.0f * f + 1.5f * g), (int) w, (int) (f - 3.0f * g));
    saveButton.setBounds ((int) x, (int) (y + 3.0f * f + n), (int) (0.5f * w - n), (int) (f - g));
    cancelButton.setBounds ((int) (x + 0.5f * w + n), (int) (y + 3.0f * f + n), (int) (0.5f * w - n), (int) (f - g));

    auto font = getDesignFont (DesignMetrics::of (*this));
    font.setHeight (0.75f * f);
    // The first call sets the font for text entered later, the second changes the text already in
    // the field.
    nameField.setFont (font);
    nameField.applyFontToAllText (font);
}
