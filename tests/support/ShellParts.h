#pragma once

#include "ui/framework/Editor.h"
#include "ui/shell/ControlEditorOverlay.h"
#include "ui/shell/PluginHeader.h"

// The shell's own header bar and value editor of an editor built with ShellChrome, for tests
// that press their buttons and read their state.
inline PluginHeader& shellHeader (const Editor& editor)
{
    return dynamic_cast<PluginHeader&> (*editor.header);
}

inline ControlEditorOverlay& shellValueEditor (const Editor& editor)
{
    return dynamic_cast<ControlEditorOverlay&> (*editor.controlEditorOverlay);
}
