#pragma once

#include "ui/framework/EditorChrome.h"

// The shell's chrome for an editor: the header bar (preset area, about panel, preset browser,
// alert) and the value editor panel.
class ShellChrome : public EditorChrome
{
public:
    std::unique_ptr<EditorHeader> createHeader (const PluginDesign::HeaderArtwork& artwork) const override;
    std::unique_ptr<ValueEditorPanel> createValueEditor() const override;
};
