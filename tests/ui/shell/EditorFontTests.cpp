#include "../product/Quessel2EditorTestSupport.h"

#include "ui/framework/look/DesignFont.h"

#include <cstdlib>

namespace
{
// Opens the editor and draws every page, the way a first open in a host does, then reports
// through the exit code whether JUCE had built its list of the system's fonts meanwhile.
//
// JUCE builds that list once per process, from the folders in JUCE_FONT_PATH. The list is
// pointed at an empty folder while the editor opens, then at a folder holding one font: asking
// for the font names afterwards finds that font only when the list was not built before.
[[noreturn]] void openEditorAndReportWhetherSystemFontsWereScanned (const juce::File& folder, std::unique_ptr<Quessel2Editor>& editor,
                                                                    Quessel2Processor& processor)
{
    const auto empty = folder.getChildFile ("empty");
    const auto withFont = folder.getChildFile ("with-font");
    empty.createDirectory();
    withFont.createDirectory();
    const auto light = oswaldLightData();
    withFont.getChildFile ("Probe.ttf").replaceWithData (light.data, light.size);

    setenv ("JUCE_FONT_PATH", empty.getFullPathName().toRawUTF8(), 1);
    editor = std::make_unique<Quessel2Editor> (&processor);
    editor->setSize (1000, 500);
    for (int page = 0; page < (int) editor->design->pages.size(); ++page)
    {
        editor->pageSelected (page);
        editor->timerCallback();
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }
    // Text JUCE's own look-and-feel draws with its default font, with a character the embedded
    // font lacks.
    {
        juce::Label label ({}, "Default font 0123 " + juce::String::charToString ((juce::juce_wchar) 0x4e2d));
        label.setBounds (0, 0, 200, 30);
        juce::Image image (juce::Image::ARGB, 200, 30, true);
        juce::Graphics g (image);
        label.paintEntireComponent (g, false);
    }
    editor.reset();

    setenv ("JUCE_FONT_PATH", withFont.getFullPathName().toRawUTF8(), 1);
    const bool listBuiltJustNow = juce::Font::findAllTypefaceNames().contains ("Oswald");
    std::_Exit (listBuiltJustNow ? 0 : 1);
}
} // namespace

using EditorFonts = Quessel2EditorTest;

// Every text of the editor is drawn with the embedded typefaces, so opening it never makes JUCE
// open every font file of the system (the bulk of a first open's time). Run in a process of its
// own, where nothing has built JUCE's font list before.
TEST_F (EditorFonts, OpeningAndDrawingNeverScansTheSystemFonts)
{
    EXPECT_EXIT (openEditorAndReportWhetherSystemFontsWereScanned (root.getChildFile ("fonts"), editor, *processor),
                 testing::ExitedWithCode (0), "");
}

// JUCE's default sans-serif font, which its own look-and-feel draws labels, text editors and
// menus with, is the embedded Oswald Light once an editor exists.
TEST_F (EditorFonts, JuceDefaultFontIsTheEmbeddedTypeface)
{
    open();
    const auto defaultFace = juce::Font (15.0f).getTypefacePtr();
    ASSERT_NE (defaultFace, nullptr);
    EXPECT_EQ (defaultFace.get(), getDesignFont().getTypefacePtr().get());
    EXPECT_EQ (juce::Font (15.0f, juce::Font::bold).getTypefacePtr().get(), defaultFace.get());
}
