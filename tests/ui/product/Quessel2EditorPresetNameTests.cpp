#include "Quessel2EditorTestSupport.h"
#include "support/ShellParts.h"

#include "presets/PresetManager.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/FallbackTypefaces.h"
#include "ui/framework/look/LookTestSupport.h"
#include "ui/shell/PluginHeader.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace P = Quessel2ParameterIndex;

namespace presetnames
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// A preset file as another system may have left it: DryWet at dryWet, one category, written
// as raw bytes (the category may hold bytes that are not UTF-8).
void writePresetFile (const juce::File& folder, const std::string& fileName, float dryWet, const std::string& category = "soft")
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n  <dict>\n"
                             "    <key>Categories</key>\n    <array>\n      <string>" + category + "</string>\n    </array>\n"
                             "    <key>DryWet</key>\n    <real>" + std::to_string ((int) dryWet) + "</real>\n  </dict>\n</plist>\n";
    const auto path = folder.getFullPathName().toStdString() + "/" + fileName;
    auto* file = std::fopen (path.c_str(), "wb");
    ASSERT_NE (file, nullptr) << path;
    std::fwrite (text.data(), 1, text.size(), file);
    std::fclose (file);
}

// The folder's file names as the bytes they are (JUCE's strings would change broken ones).
std::set<std::string> rawFileNames (const juce::File& folder)
{
    std::set<std::string> names;
    if (auto* directory = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (const auto* entry = ::readdir (directory))
            if (entry->d_name[0] != '.')
                names.insert (entry->d_name);
        ::closedir (directory);
    }
    return names;
}

// How many pixels of two pictures of the same size differ noticeably.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::abs (a.getPixelAt (x, y).getBrightness() - b.getPixelAt (x, y).getBrightness()) > 0.25f)
                ++count;
    return count;
}
} // namespace presetnames

using namespace presetnames;

// Names as they arrive from other systems and other scripts, met in the product's own editor:
// listed, shown in the header, saved over and typed into the browser.
class Quessel2EditorPresetNames : public Quessel2EditorInWindowTest
{
protected:
    void SetUp() override
    {
        Quessel2EditorInWindowTest::SetUp();
        presetsFolder().createDirectory();
    }

    PluginHeader& header() { return shellHeader (*editor); }
    PresetBrowser& browser() { return *header().presetBrowser; }
    PresetManager& library() { return *editor->presetManager; }
    juce::File presetsFolder() const { return root.getChildFile ("Documents/QANDEL/QANDEL Tarvel/Presets"); }

    void press (juce::Button& button)
    {
        ASSERT_TRUE (button.isEnabled()) << button.getButtonText();
        button.triggerClick();
        pump (30);
        tick();
    }

    // Opens the browser, which lists the files that arrived meanwhile.
    void openBrowser()
    {
        if (! browser().isVisible())
            press (header().presetNameButton);
        ASSERT_TRUE (browser().isVisible());
    }

    std::vector<juce::String> listedUserNames()
    {
        std::vector<juce::String> names;
        for (auto* row : browser().presetModel.rows)
            if (static_cast<Preset*> (row)->kind == PresetKind::User)
                names.push_back (row->name);
        return names;
    }

    int rowOf (const juce::String& name)
    {
        const auto& rows = browser().presetModel.rows;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->name == name)
                return (int) i;
        return -1;
    }

    void loadRow (const juce::String& name)
    {
        const int row = rowOf (name);
        ASSERT_GE (row, 0) << name;
        browser().presetList.selectRow (row);
        pump (30);
        tick();
    }

    // Save As through the dialog as the user types it; confirms an overwrite question when one
    // comes and says whether one came.
    bool saveAs (const juce::String& typed)
    {
        press (browser().saveAsButton);
        auto& dialog = browser().saveAsDialog;
        dialog.nameField.selectAll();
        dialog.nameField.insertTextAtCaret (typed);
        pump (30);
        EXPECT_TRUE (dialog.saveButton.isEnabled()) << dialog.titleLabel.getText();
        if (! dialog.saveButton.isEnabled())
            return false;
        press (dialog.saveButton);
        const bool asked = browser().confirmDialog.isVisible();
        if (asked)
            press (browser().confirmDialog.confirmButton);
        tick();
        return asked;
    }
};

// A file named in decomposed form (as copied from macOS) is listed under its composed name, with
// its accent; saving "über" over it asks first and writes that same file, so no look-alike
// second preset appears.
TEST_F (Quessel2EditorPresetNames, DecomposedNamesAreListedComposedAndSavedOverInPlace)
{
    const std::string decomposed = "u\xcc\x88" "ber.tvprs";
    writePresetFile (presetsFolder(), decomposed, 30.0f);
    openBrowser();
    const auto composedUpper = utf8 ("\xc3\x9c" "BER");
    EXPECT_EQ (listedUserNames(), std::vector<juce::String> { composedUpper });

    loadRow (composedUpper);
    EXPECT_EQ (header().presetNameButton.getButtonText(), composedUpper);
    EXPECT_NEAR (plain (P::DryWet), 30.0f, 0.01f);

    // Typed composed, and typed decomposed: both are the listed preset.
    for (const auto* typed : { "\xc3\xbc" "ber", "u\xcc\x88" "ber" })
    {
        setPlain (P::DryWet, 55.0f);
        EXPECT_TRUE (saveAs (utf8 (typed))) << "no overwrite question for " << typed;
        EXPECT_EQ (rawFileNames (presetsFolder()), std::set<std::string> { decomposed });
        EXPECT_EQ (listedUserNames(), std::vector<juce::String> { composedUpper });
    }
    juce::MemoryBlock saved;
    ASSERT_TRUE (presetsFolder().getChildFile (utf8 ("u\xcc\x88" "ber.tvprs")).loadFileAsData (saved));
    EXPECT_TRUE (saved.toString().contains ("<real>55</real>")) << saved.toString();

    // A new name pasted decomposed shows composed in the field and becomes a file named so.
    press (browser().saveAsButton);
    browser().saveAsDialog.nameField.selectAll();
    browser().saveAsDialog.nameField.insertTextAtCaret (utf8 ("bass e\xcc\x81"));
    pump (30);
    EXPECT_EQ (browser().saveAsDialog.nameField.getText(), utf8 ("bass \xc3\xa9"));
    press (browser().saveAsDialog.cancelButton);
    saveAs (utf8 ("bass e\xcc\x81"));
    EXPECT_EQ (rawFileNames (presetsFolder()), (std::set<std::string> { decomposed, "bass \xc3\xa9.tvprs" }));

    // The search finds the preset whichever form is typed.
    browser().searchField.setText (utf8 ("U\xcc\x88"), juce::sendNotification);
    pump (30);
    tick();
    EXPECT_EQ (listedUserNames(), std::vector<juce::String> { composedUpper });
}

// Greek and CJK names are taken as typed and drawn with a system typeface where the embedded one
// has no letters: each character shows its own glyph, not the box of a missing one. Names the
// file system cannot hold are still refused, saying why.
TEST_F (Quessel2EditorPresetNames, NamesInOtherScriptsAreSavedAndDrawnWithTheirOwnLetters)
{
    openBrowser();
    const juce::String greek = utf8 ("\xce\x94\xce\xad\xce\xbb\xcf\x84\xce\xb1");            // Δέλτα
    const juce::String cjk = utf8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xed\x95\x9c");      // 日本語 한
    for (const auto& name : { greek, cjk })
    {
        EXPECT_FALSE (saveAs (name));
        EXPECT_TRUE (presetsFolder().getChildFile (name + ".tvprs").existsAsFile()) << name;
        EXPECT_EQ (header().presetNameButton.getButtonText(), upperCaseName (name));
        EXPECT_GE (rowOf (upperCaseName (name)), 0) << name;
    }

    // The header's name button drawn with one character at a time: a character no typeface has
    // shows the missing-glyph box; the others each show a glyph of their own.
    const auto drawn = [this] (juce::juce_wchar c)
    {
        header().setPresetName (juce::String::charToString (c));
        return looktest::render (header().presetNameButton);
    };
    const auto box = drawn (0x10fffd);
    const juce::juce_wchar letters[] = { 0x394, 0x3bb, 0x65e5, 0x672c, 0xd55c, 0xfffd };
    std::vector<juce::Image> glyphs;
    for (const auto c : letters)
    {
        EXPECT_FALSE (embeddedTypefaceCanShow (juce::String::charToString (c))) << (int) c;
        EXPECT_TRUE (FallbackTypefaces::fileFor (c).isNotEmpty()) << "no system typeface has " << (int) c;
        glyphs.push_back (drawn (c));
        EXPECT_GT (differingPixels (glyphs.back(), box), 20) << (int) c << " is drawn as the missing-glyph box";
    }
    for (size_t i = 1; i < glyphs.size(); ++i)
        EXPECT_GT (differingPixels (glyphs[i], glyphs[i - 1]), 20) << (int) letters[i] << " looks like " << (int) letters[i - 1];

    // Too long for a file name (3 bytes a character): refused, with the reason.
    press (browser().saveAsButton);
    auto& dialog = browser().saveAsDialog;
    dialog.nameField.selectAll();
    dialog.nameField.insertTextAtCaret (juce::String::repeatedString (utf8 ("\xe6\x97\xa5"), 90));
    pump (30);
    EXPECT_FALSE (dialog.saveButton.isEnabled());
    EXPECT_TRUE (dialog.titleLabel.getText().startsWith ("NAME TOO LONG FOR A FILE")) << dialog.titleLabel.getText();
}

// A file name with bytes that are not UTF-8 is listed readably, each such byte as U+FFFD, and
// loads from its own file; a broken byte in a category costs the category that letter, not the
// whole preset. A name JUCE's strings cannot hold unchanged is left unlisted and untouched.
TEST_F (Quessel2EditorPresetNames, BrokenBytesShowAsReplacementCharactersAndThePresetStillLoads)
{
    writePresetFile (presetsFolder(), "Bad\xff\xfeName.tvprs", 20.0f, "so\xfft");
    writePresetFile (presetsFolder(), "Fine.tvprs", 60.0f, "har\xc3");
    writePresetFile (presetsFolder(), "Long\xc0\x80Zero.tvprs", 80.0f);
    openBrowser();

    const auto broken = utf8 ("BAD\xef\xbf\xbd\xef\xbf\xbdNAME");
    auto listed = listedUserNames();
    std::sort (listed.begin(), listed.end());
    EXPECT_EQ (listed, (std::vector<juce::String> { broken, "FINE" }));

    loadRow (broken);
    ASSERT_NE (library().currentPreset, nullptr);
    EXPECT_EQ (library().currentPreset->name, broken);
    EXPECT_EQ (header().presetNameButton.getButtonText(), broken);
    EXPECT_NEAR (plain (P::DryWet), 20.0f, 0.01f);

    loadRow ("FINE");
    EXPECT_NEAR (plain (P::DryWet), 60.0f, 0.01f) << "a broken byte in a category made the preset unreadable";

    EXPECT_EQ (rawFileNames (presetsFolder()),
               (std::set<std::string> { "Bad\xff\xfeName.tvprs", "Fine.tvprs", "Long\xc0\x80Zero.tvprs" }));

    // Gone before the fixture clears the folder: JUCE's own iterator overruns its buffer on it.
    const auto overlong = presetsFolder().getFullPathName().toStdString() + "/Long\xc0\x80Zero.tvprs";
    EXPECT_EQ (::unlink (overlong.c_str()), 0);
}

// Escape in the search field first empties the search, showing the whole list again; the next
// Escape closes the browser.
TEST_F (Quessel2EditorPresetNames, EscapeInTheSearchClearsItAndThenClosesTheBrowser)
{
    writePresetFile (presetsFolder(), "Deep Bass.tvprs", 20.0f);
    openBrowser();
    const auto everything = browser().presetModel.getNumRows();
    auto& search = browser().searchField;
    search.grabKeyboardFocus();
    search.insertTextAtCaret ("deep");
    pump (30);
    tick();
    ASSERT_EQ (browser().presetModel.getNumRows(), 1);

    const auto escape = [&]
    {
        EXPECT_TRUE (search.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        pump (30);
        tick();
    };
    escape();
    EXPECT_TRUE (search.isEmpty());
    EXPECT_EQ (browser().presetModel.getNumRows(), everything);
    EXPECT_TRUE (browser().isVisible());

    escape();
    EXPECT_FALSE (browser().isVisible());
}

// The header, the browser's rows and the Save As dialog with names in Greek, CJK, decomposed
// form and with broken bytes, at the smallest, the default and the largest editor size.
TEST_F (Quessel2EditorPresetNames, NamesOfEveryKindPictured)
{
    writePresetFile (presetsFolder(), "\xce\x94\xce\xad\xce\xbb\xcf\x84\xce\xb1 Pad.tvprs", 10.0f);
    writePresetFile (presetsFolder(), "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e Lead.tvprs", 20.0f);
    writePresetFile (presetsFolder(), "u\xcc\x88" "ber Bass.tvprs", 30.0f);
    writePresetFile (presetsFolder(), "Bad\xff\xfeName.tvprs", 40.0f);
    openBrowser();
    // The USER directory: the four names, one under the other.
    browser().directoryList.selectRow (1);
    pump (30);
    tick();
    ASSERT_EQ (browser().presetModel.getNumRows(), 4);
    loadRow (utf8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e LEAD"));

    for (const int height : { 400, 500, 750 })
    {
        editor->setSize (2 * height, height);
        window->setSize (2 * height, height);
        browser().saveAsDialog.setVisible (false);
        tick();
        writeProductPicture (looktest::render (*editor), "names-browser-" + juce::String (height));

        // The Greek row's name is drawn: its text area holds light pixels.
        const int row = rowOf (utf8 ("\xce\x94\xce\x88\xce\x9b\xce\xa4\xce\x91 PAD"));
        ASSERT_GE (row, 0);
        const auto rowArea = browser().presetList.getRowPosition (row, true);
        const auto picture = looktest::render (browser().presetList);
        int light = 0;
        for (int y = rowArea.getY(); y < rowArea.getBottom(); ++y)
            for (int x = rowArea.getX() + rowArea.getHeight(); x < rowArea.getRight(); ++x)
                if (picture.getPixelAt (x, y).getBrightness() > 0.8f)
                    ++light;
        EXPECT_GT (light, rowArea.getHeight()) << height;

        press (browser().saveAsButton);
        auto& dialog = browser().saveAsDialog;
        dialog.nameField.selectAll();
        dialog.nameField.insertTextAtCaret (utf8 ("\xce\x94\xce\xad\xce\xbb\xcf\x84\xce\xb1 \xe6\x97\xa5\xe6\x9c\xac u\xcc\x88"));
        pump (30);
        EXPECT_TRUE (dialog.saveButton.isEnabled());
        writeProductPicture (looktest::render (*editor), "names-save-as-" + juce::String (height));
    }
}
