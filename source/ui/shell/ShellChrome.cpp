/*
 * Factories for the shell's parts of an editor: a call builds a fresh header or value editor,
 * hands its ownership to the caller and keeps no pointer to it.
 */
#include "ui/shell/ShellChrome.h"

#include "ui/shell/ControlEditorOverlay.h"
#include "ui/shell/PluginHeader.h"

std::unique_ptr<EditorHeader> ShellChrome::createHeader (const PluginDesign::HeaderArtwork& artwork) const
{
    return std::make_unique<PluginHeader> (artwork.headerIcon, artwork.headerImage, artwork.aboutImage, artwork.logo,
                                           artwork.presetCategories, artwork.showsPresetPackInfo, artwork.productIdentifier);
}

std::unique_ptr<ValueEditorPanel> ShellChrome::createValueEditor() const
{
    return std::make_unique<ControlEditorOverlay>();
}
