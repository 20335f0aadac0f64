/*
 * Builds the header bar and passes its actions on. Button clicks and the preset browser's
 * callbacks go to the delegate, which does the loading, saving, filtering and undoing, while
 * panels open through the overlays manager. Results come back through setters such as
 * setPresetList, setPresetName and setUndoRedoEnabled. The preset manager is consulted to decide
 * what a save or delete may touch and whether an arrow press has reached a preset that loads.
 * Delegate and manager may both be null, so the handlers check them before use.
 */
#include "ui/shell/PluginHeader.h"

#include "presets/PresetManager.h"
#include "ui/framework/look/DesignMetrics.h"
#include "ui/framework/look/IconPath.h"
#include "ui/framework/look/Palette.h"
#include "ui/shell/ProductInfo.h"

#include <utility>

namespace
{
void showImage (juce::ImageButton& button, const juce::Image& image)
{
    // One image serves all three states by opacity: full at rest, 0.9 under the mouse and 0.6
    // while pressed. The transparent overlay colours add no tint.
    button.setImages (true, true, true, image, 1.0f, juce::Colours::transparentBlack, image, 0.9f,
                      juce::Colours::transparentBlack, image, 0.6f, juce::Colours::transparentBlack);
}

// TextButton has no colour id for an outline, so the outline colour is kept under textColourOnId.
void colourTextButton (juce::TextButton& button, juce::Colour fill, juce::Colour outline, juce::Colour down)
{
    button.setColour (juce::TextButton::buttonColourId, fill);
    button.setColour (juce::TextButton::textColourOnId, outline);
    button.setColour (juce::TextButton::buttonOnColourId, down);
}
} // namespace

void PresetNameLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    // For a button of 300 by 30 with a font height of 20, the vertical indent is 4 and the side
    // indent 9, the smaller of 12 and 2 + 7, which leaves 282 pixels for the text. A longer name
    // ends in an ellipsis, and a button too narrow for its indents draws no text.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int indent = juce::jmin (fontHeight, 2 + cornerSize / 2);
    const int textWidth = button.getWidth() - 2 * indent;
    if (textWidth > 0)
        g.drawText (button.getButtonText(), indent, yIndent, textWidth, button.getHeight() - 2 * yIndent,
                    juce::Justification::centred, true);
}

// The path is drawn without scaling, so it must already be in pixels of the image: the callers
// build theirs in a box of 100 for a size of 100. The line width follows the size, and a factor of
// 1.5 at 100 gives 5 pixels.
juce::Image PluginHeader::renderIconImage (const juce::Path& path, float size, float factor)
{
    const int pixels = (int) size;
    juce::Image image (juce::Image::ARGB, pixels, pixels, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.strokePath (path, juce::PathStrokeType (size / 30.0f * factor, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    return image;
}

PluginHeader::PluginHeader (const juce::XmlElement* headerIcon, juce::Image headerImageToUse, juce::Image aboutImage,
                            const juce::XmlElement* logo, std::vector<juce::String> presetCategories,
                            bool showsPresetPackInfo, std::string productIdentifier, juce::String updateServer)
{
    // The manager owns the browser and calls back into this header as its delegate; presetBrowser
    // below is a borrowed shortcut, valid as long as the manager lives.
    overlaysManager = std::make_unique<OverlaysManager> (this, headerIcon, aboutImage, showsPresetPackInfo,
                                                         std::move (presetCategories));
    presetBrowser = overlaysManager->presetBrowser.get();
    // Escape closes the browser as its toggle does.
    presetBrowser->onClose = [this] { if (delegate != nullptr) delegate->presetBrowserClosed(); };

    if (logo != nullptr)
        logoDrawable = juce::Drawable::createFromSVG (*logo);

    if (headerIcon != nullptr)
        iconDrawable = juce::Drawable::createFromSVG (*headerIcon);
    // Tests the drawable, not the document, so an SVG that yields no drawable also falls back to
    // the bitmap. One of the two buttons is added as a child; resized places both.
    if (iconDrawable != nullptr)
    {
        iconButton.setImages (iconDrawable.get());
        addAndMakeVisible (iconButton);
    }
    else
    {
        headerImage = headerImageToUse;
        iconImageButton.setImages (false, true, true, headerImage, 1.0f, juce::Colours::transparentBlack, headerImage, 0.9f,
                                   juce::Colours::transparentBlack, headerImage, 0.6f, juce::Colours::transparentBlack);
        addAndMakeVisible (iconImageButton);
    }

    if (logoDrawable != nullptr)
        logoButton.setImages (logoDrawable.get());

    const auto undoPath = UndoPath().getPath (0.0f, 0.0f, 100.0f, 100.0f);
    auto redoPath = undoPath;
    // Mirrors the undo arrow: scaling by -1 moves it to -100 to 0, and the shift brings it back
    // into the box, so x = 30 ends at 70.
    redoPath.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (100.0f, 0.0f));
    showImage (diceButton, renderIconImage (DicePath().getPath (0.0f, 0.0f, 100.0f, 100.0f), 100.0f, 1.0f));
    showImage (undoButton, renderIconImage (undoPath, 100.0f, 1.5f));
    showImage (redoButton, renderIconImage (redoPath, 100.0f, 1.5f));

    for (auto* child : std::initializer_list<juce::Component*> { &versionButton, &logoButton, &newVersionButton, &diceButton,
                                                                 &undoButton, &redoButton, &presetArea })
        addAndMakeVisible (child);
    // Both stay disabled until setUndoRedoEnabled reports something to undo or redo.
    undoButton.setEnabled (false);
    redoButton.setEnabled (false);
    // The header's buttons are for the mouse: one holding the focus would open a panel on a
    // Return meant for something else (after the value editor closes, the focus moves on).
    for (auto* button : std::initializer_list<juce::Button*> { &iconButton, &iconImageButton, &versionButton, &logoButton,
                                                               &newVersionButton, &diceButton, &undoButton, &redoButton,
                                                               &previousButton, &presetNameButton, &nextButton })
        button->setWantsKeyboardFocus (false);
    presetArea.addAndMakeVisible (previousButton);
    presetArea.addAndMakeVisible (presetNameButton);
    presetArea.addAndMakeVisible (nextButton);

    for (auto* button : { &versionButton, &newVersionButton })
        button->setLookAndFeel (&lookAndFeel);
    presetNameButton.setLookAndFeel (&presetNameLookAndFeel);
    versionButton.setButtonText (juce::String (ProductInfo::name) + "  v" + ProductInfo::version);
    colourTextButton (versionButton, juce::Colours::transparentBlack, juce::Colours::transparentBlack, juce::Colour (Palette::background));
    newVersionButton.setButtonText ("NEW VERSION AVAILABLE!");
    colourTextButton (newVersionButton, juce::Colour (Palette::accentRed), juce::Colour (Palette::accentRed), juce::Colour (Palette::background));
    colourTextButton (presetNameButton, juce::Colour (Palette::background), juce::Colour (0xff808080), juce::Colour (Palette::background));

    iconButton.onClick = [this] { toggleAboutOverlay(); };
    iconImageButton.onClick = [this] { toggleAboutOverlay(); };
    versionButton.onClick = [this] { toggleAboutOverlay(); };
    logoButton.onClick = [this] { openMakerWebsite(); };
    diceButton.onClick = [this] { if (delegate != nullptr) delegate->randomise(); };
    undoButton.onClick = [this] { if (delegate != nullptr) delegate->undo(); };
    redoButton.onClick = [this] { if (delegate != nullptr) delegate->redo(); };
    previousButton.onClick = [this] { selectPreviousPreset(); };
    presetNameButton.onClick = [this] { togglePresetBrowser(); };
    nextButton.onClick = [this] { selectNextPreset(); };
    // The identifier is captured by copy because the click comes long after the constructor's
    // parameter is gone.
    newVersionButton.onClick = [this, productIdentifier] { openInstallPage (productIdentifier); };

    // The notice stays hidden until the server says there is a newer version; the check runs
    // in the background so the editor never waits for the network.
    newVersionButton.setVisible (false);
    UpdateCheck::checkInBackground (updateServer, productIdentifier, this,
                                    [this] (bool newer) { newVersionButton.setVisible (newer); },
                                    UpdateCheck::headerTimeoutMs.load());
}

PluginHeader::~PluginHeader()
{
    // The buttons point at looks that are members of this header, so they let go before the
    // members are destroyed.
    for (auto* button : { &versionButton, &newVersionButton, &presetNameButton })
        button->setLookAndFeel (nullptr);
}

std::vector<juce::Component*> PluginHeader::getOverlays()
{
    // Borrowed pointers, owned by the overlays manager. The header does not add these panels as
    // children of its own; that is left to the caller.
    return { presetBrowser, overlaysManager->aboutOverlay.get(), overlaysManager->alertOverlay.get() };
}

void PluginHeader::setDirectoryList (std::vector<PresetDirectory*> directories)
{
    presetBrowser->setDirectoryList (std::move (directories));
}

void PluginHeader::setSelectedCategories (std::vector<juce::String> categories)
{
    presetBrowser->categoriesSelector.setSelectedCategories (std::move (categories));
}

void PluginHeader::selectPresetInBrowser (Preset* preset)
{
    presetBrowser->selectPreset (preset);
}

void PluginHeader::setUndoRedoEnabled (bool canUndo, bool canRedo)
{
    undoButton.setEnabled (canUndo);
    redoButton.setEnabled (canRedo);
}

void PluginHeader::showAlert (juce::String message)
{
    // During one arrow press the first alert is shown and sets the flag, and later ones are
    // dropped. Outside stepping the flag is neither read nor set, so every alert is shown.
    if (steppingThroughPresets && std::exchange (alertShownWhileStepping, true))
        return;
    overlaysManager->showAlert (message);
}

void PluginHeader::setPresetList (std::vector<Preset*> presets)
{
    // The browser gets its copy first; moving the list before that would hand it an empty one.
    presetBrowser->setPresetList (presets);
    presetList = std::move (presets);
}

void PluginHeader::setPresetName (juce::String name)
{
    // The asterisk reflects the modified flag at this moment, so the name has to be set again when
    // the flag changes.
    const bool modified = presetManager != nullptr && presetManager->modified.load();
    presetNameButton.setButtonText (modified ? "*" + name : name);
}

void PluginHeader::resized()
{
    const auto& metrics = DesignMetrics::of (*this);
    // The margin is at least one pixel, and the inner sizes stop at 0, so a tiny header gives
    // empty rather than negative bounds.
    const float m = std::max (1.0f, metrics.scaled (metrics.marginUnit));
    const int mi = (int) m;
    const int t = (int) (2.0f * m);
    const int W = getWidth();
    const int H = getHeight();
    const int Wi = std::max (0, W - 2 * mi);
    const int Hi = std::max (0, H - 2 * t);

    iconButton.setBounds (mi + t, t, Hi, Hi);
    iconImageButton.setBounds (mi + t, t, Hi, Hi);
    logoButton.setBounds (Wi - Hi - mi, t, Hi, Hi);

    // The preset area takes a quarter of the inner width, centred. With a margin of 1 and a header
    // of 1000 by 44, Hi is 40, C is 249 and P is 375, so the area spans 375 to 624.
    const int C = Wi / 4;
    const int P = mi + (Wi - C) / 2;
    presetArea.setBounds (P, t, C, Hi);

    // The arrows are squares of 0.6 of the inner height. In the same example A is 24 and the name
    // runs from 26 to 221 inside the area.
    const int A = (int) (0.6f * (float) Hi);
    previousButton.setBounds (0, t + (Hi - A) / 2, A, A);
    nextButton.setBounds (C - A, t + (Hi - A) / 2, A, A);
    const int left = previousButton.getRight() + 2;
    const int right = nextButton.getX() - 4;
    // In a very narrow header the two edges can cross; taking the smaller one and the absolute
    // difference keeps the width from going negative.
    presetNameButton.setBounds (std::min (left, right), 0, std::abs (right - left), Hi);

    const int V = (int) (2.0f * m + (float) mi + (float) Hi + 4.0f);
    versionButton.setBounds (V, t, P - V - 4, Hi);
    // The notice lies exactly over the version button and, being added later, covers it while
    // visible.
    newVersionButton.setBounds (versionButton.getBounds());

    diceButton.setBounds (P + C + A, t, Hi, Hi);
    undoButton.setBounds (diceButton.getRight() + A, t, Hi, Hi);
    redoButton.setBounds (undoButton.getRight(), t, Hi, Hi);
}

void PluginHeader::toggleAboutOverlay()
{
    overlaysManager->toggle (overlaysManager->aboutOverlay.get());
}

void PluginHeader::togglePresetBrowser()
{
    // The toggle comes first, so the visibility read afterwards tells whether this press opened or
    // closed the browser.
    overlaysManager->toggle (presetBrowser);
    // Opened: what other processes changed in the user's presets is listed.
    if (presetBrowser->isVisible() && presetManager != nullptr)
        presetManager->refreshUserPresets();
    if (! presetBrowser->isVisible() && delegate != nullptr)
        delegate->presetBrowserClosed();
}

void PluginHeader::selectNextPreset()
{
    stepThroughPresets (1);
}

void PluginHeader::selectPreviousPreset()
{
    stepThroughPresets (-1);
}

void PluginHeader::stepThroughPresets (int step)
{
    // The rows as they are now: a preset that fails to load may leave the list meanwhile (its
    // object stays alive), so the walk goes on from where it is in this copy.
    const auto rows = presetBrowser->presetModel.rows;
    const int n = (int) rows.size();
    // Without a manager or a listed selection the walk starts outside the list: -1 makes the first
    // step forward land on row 0, and n makes the first step back land on the last row.
    int i = presetManager != nullptr ? presetBrowser->presetModel.indexOfRow (presetManager->selectedPreset) : -1;
    if (i < 0 && step < 0)
        i = n;

    // A preset that cannot be read is told about once, and the arrow moves on to the next one
    // that loads instead of stopping in front of it at every press.
    const juce::ScopedValueSetter<bool> stepping (steppingThroughPresets, true);
    // Cleared for each press, so a new press may show one alert again. The stepping flag itself is
    // restored on every way out of this method.
    alertShownWhileStepping = false;
    // At most one full round, so a list in which nothing loads ends the walk.
    for (int tried = 0; tried < n; ++tried)
    {
        // Wraps at both ends: with five rows, forward from 4 gives 0 and back from 0 gives 4.
        i = step > 0 ? (i + 1 < n ? i + 1 : 0) : (i - 1 >= 0 ? i - 1 : n - 1);
        const auto* candidate = rows[(size_t) i];
        // Looked up again in the live list, because an earlier failed load may have shifted the
        // rows; a preset that has left the list is skipped.
        const int row = presetBrowser->presetModel.indexOfRow (candidate);
        if (row < 0)
            continue;
        presetBrowser->presetList.selectRow (row);
        // Loading counts as successful when the candidate has become the current preset. Without a
        // manager that cannot be told, so the first row selected ends the walk.
        if (presetManager == nullptr || presetManager->currentPreset == candidate)
            return;
    }
}

void PluginHeader::openMakerWebsite()
{
    juce::URL (ProductInfo::makerWebsite).launchInDefaultBrowser();
}

void PluginHeader::openInstallPage (const std::string& productIdentifier)
{
    UpdateCheck::makeInstallPageUrl (ProductInfo::makerWebsite, juce::String (productIdentifier)).launchInDefaultBrowser();
}

void PluginHeader::directorySelected (PresetDirectory* directory)
{
    if (delegate == nullptr)
        return;
    // Comes before the loop, since the delegate may replace presetList through setPresetList
    // during this call.
    delegate->selectDirectory (directory);
    if (presetManager == nullptr || presetManager->selectedPreset == nullptr)
        return;
    auto* selected = presetManager->selectedPreset;
    for (auto* preset : presetList)
    {
        // If no preset in the list has the selected one's name, the browser's selection is not
        // touched here.
        if (preset->name == selected->name)
        {
            presetBrowser->selectPreset (selected);
            break;
        }
    }
}

void PluginHeader::presetSelected (Preset* preset)
{
    if (delegate != nullptr)
        delegate->loadPreset (preset);
}

Preset* PluginHeader::currentUserPresetShownByBrowser() const
{
    if (presetManager == nullptr)
        return nullptr;
    // The preset must be the current one, be a user preset and be the very object the browser
    // shows. A null result makes save and delete show an alert instead of acting on a different
    // preset.
    auto* current = presetManager->currentPreset;
    if (current == nullptr || current->kind != PresetKind::User || current != presetBrowser->shownPreset)
        return nullptr;
    return current;
}

void PluginHeader::saveRequested()
{
    // Only ever over the user preset the user confirmed: never under a remembered or empty
    // name when nothing is current, nor over it when the host has restored another sound since.
    if (delegate == nullptr)
        return;
    if (auto* current = currentUserPresetShownByBrowser())
        delegate->savePreset (current);
    else
        showAlert ("Could not save: the preset shown is not the one that plays. Select it again, or keep "
                   "this sound with \"SAVE AS...\".");
}

void PluginHeader::saveAsRequested (juce::String name, std::vector<juce::String> categories, juce::File overwriting)
{
    // An invalid name is dropped without an alert, and before lastSaveAsName is changed.
    if (delegate == nullptr || ! PresetManager::isValidPresetName (name))
        return;
    lastSaveAsName = name;
    delegate->savePresetAs (name, std::move (categories), overwriting);
}

void PluginHeader::deleteRequested()
{
    if (delegate == nullptr)
        return;
    // The same test as for saving, so a factory preset or one that is merely shown is not passed
    // on for deletion.
    if (auto* current = currentUserPresetShownByBrowser())
        delegate->deletePreset (current);
    else
        showAlert ("Could not delete: the preset shown is not the one that plays. Select it again to delete it.");
}

void PluginHeader::categoriesChanged (std::vector<juce::String> categories)
{
    if (delegate != nullptr)
        delegate->setCategoryFilter (std::move (categories));
}

void PluginHeader::searchTextChanged (juce::String text)
{
    if (delegate != nullptr)
        delegate->setSearchText (text);
}

void PluginHeader::favouritesChanged()
{
    if (delegate != nullptr)
        delegate->favouritesChanged();
}

juce::File PluginHeader::fileToOverwrite (const juce::String& name, bool& oneOfSeveral)
{
    // Set before the manager is asked, so the caller gets a defined answer even without one,
    // together with an empty file.
    oneOfSeveral = false;
    return presetManager != nullptr ? presetManager->findFileToOverwrite (name, oneOfSeveral) : juce::File();
}

std::vector<juce::String> PluginHeader::categoriesOf (const Preset* preset)
{
    if (preset == nullptr)
        return {};
    // The manager's answer takes precedence; the categories stored in the preset itself are used
    // when there is no manager.
    return presetManager != nullptr ? presetManager->getPresetCategories (preset) : preset->categories;
}
