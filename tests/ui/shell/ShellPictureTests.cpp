/*
 * Walks one shell through its panels at several editor heights and writes a picture of each state.
 * The steps build on each other: filters, selection and open dialogs carry over, so each is undone
 * before the next picture that should not show it. A second shell, given the address of a local
 * server, supplies the picture of the update notice. Pixel probes check the selected row and the
 * notice.
 */
#include "LocalHttpServer.h"
#include "ShellTestSupport.h"

using namespace shelltest;

namespace
{
juce::String sizeName (float height)
{
    // The editor is twice as wide as high, as in ShellFixture, so a height of 500 gives
    // "1000x500".
    return juce::String ((int) (2.0f * height)) + "x" + juce::String ((int) height);
}

// The editor area painted as the user sees it: header on top, the open overlay below.
void picture (ShellFixture& shell, const juce::String& name, float height)
{
    savePicture (shell.editor, name + "-" + sizeName (height));
}

void select (ShellFixture& shell, const juce::String& name)
{
    // The row is -1 when the current filters hide the preset. The assertion then leaves just this
    // helper, and the calling test goes on.
    const int row = shell.presetRow (name);
    ASSERT_GE (row, 0) << name;
    clickRow (shell.browser().presetList, row);
}
} // namespace

// Pictures of every panel at the three editor sizes, under <build>/pictures/shell, with a few
// probes of what must be on them.
TEST (ShellPictures, HeaderBrowserDialogsAndAbout)
{
    // Declared outside the loop so that it outlives the shells whose update checks talk to it.
    LocalHttpServer server ("1.3.0");
    for (const float height : looktest::editorHeights)
    {
        ShellFixture shell (height);
        shell.addUserPreset ("My Bass", { "soft", "utils" });
        shell.addUserPreset ("Night Drive", { "hard", "rythmic" });
        shell.addUserPreset ("Other Lead", { "hard" });
        shell.listed ("WAVES")->setFavourite (true);
        shell.listed ("MY BASS")->setFavourite (true);
        // setFavourite() changes just the presets. This call rebuilds the list and stores the
        // favourites, as a click in the browser would have it done.
        shell.testEditor->favouritesChanged();

        picture (shell, "header", height);
        shell.manager->modified = true;
        shell.header->setPresetName ("DEFAULT");
        picture (shell, "header-modified", height);
        shell.manager->modified = false;

        click (shell.header->presetNameButton);
        select (shell, "MY BASS");
        picture (shell, "browser-all", height);

        const auto image = looktest::render (shell.editor);
        const auto& list = shell.browser().presetList;
        // The row's position is relative to the list, so the list's place in the browser and the
        // browser's place in the editor are added to get coordinates in the rendered picture.
        const auto rowArea = list.getRowPosition (shell.presetRow ("MY BASS"), true) + list.getBoundsInParent().getPosition()
                             + shell.browser().getPosition();
        EXPECT_TRUE (looktest::pixelIs (image, rowArea.getRight() - 4, rowArea.getCentreY(), juce::Colour (Palette::accentBlue), 10))
            << "the selected row is highlighted";

        clickRow (shell.browser().directoryList, shell.directoryRow (DirectoryKind::User));
        picture (shell, "browser-user", height);
        clickRow (shell.browser().directoryList, shell.directoryRow (DirectoryKind::Favourites));
        picture (shell, "browser-favourites", height);
        clickRow (shell.browser().directoryList, shell.directoryRow (DirectoryKind::Pack));
        picture (shell, "browser-factory-pack", height);
        clickRow (shell.browser().directoryList, shell.directoryRow (DirectoryKind::All));
        type (shell.browser().searchField, "ar");
        picture (shell, "browser-search", height);
        clearField (shell.browser().searchField);
        click (*shell.browser().categoriesSelector.buttons[1]);
        picture (shell, "browser-category", height);
        // A second click on the same category takes the filter off again for the steps that
        // follow.
        click (*shell.browser().categoriesSelector.buttons[1]);

        // Save and Delete need a selected user preset, because click() fails on a disabled button.
        // Both dialogs are cancelled, so the preset survives for the next picture.
        select (shell, "NIGHT DRIVE");
        click (shell.browser().deleteButton);
        picture (shell, "dialog-delete", height);
        click (shell.browser().confirmDialog.cancelButton);
        click (shell.browser().saveButton);
        picture (shell, "dialog-overwrite", height);
        click (shell.browser().confirmDialog.cancelButton);
        click (shell.browser().saveAsButton);
        picture (shell, "dialog-save-as", height);
        clearField (shell.browser().saveAsDialog.nameField);
        // The text goes in at the caret, so the field is cleared first; otherwise the name would
        // be added to what the dialog had filled in.
        type (shell.browser().saveAsDialog.nameField, "../Night Drive");
        picture (shell, "dialog-save-as-refused", height);
        click (shell.browser().saveAsDialog.cancelButton);

        click (shell.header->versionButton);
        picture (shell, "about", height);
        click (shell.header->versionButton);

        ShellFixture withNotice (height, server.address());
        // The answer comes in asynchronously, so messages are pumped until the button shows, for 8
        // seconds at most.
        const auto end = juce::Time::getMillisecondCounter() + 8000;
        while (! withNotice.header->newVersionButton.isVisible() && juce::Time::getMillisecondCounter() < end)
            pump (10);
        ASSERT_TRUE (withNotice.header->newVersionButton.isVisible());
        picture (withNotice, "header-notice", height);
        const auto noticeImage = looktest::render (withNotice.editor);
        const auto notice = withNotice.header->newVersionButton.getBounds();
        EXPECT_TRUE (looktest::pixelIs (noticeImage, notice.getX() + notice.getWidth() / 10, notice.getCentreY(), juce::Colour (Palette::accentRed), 12));
    }
    // Checks may still be running after their shells are gone. They are waited for while the
    // server still exists.
    while (UpdateCheck::runningChecks() > 0)
        pump (10);
}
