#include "ShellTestSupport.h"

#include "ui/framework/look/DesignFont.h"

using namespace shelltest;

namespace
{
const juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// The rows of a picture that hold anything brighter than the background.
std::pair<int, int> inkRows (const juce::Image& image)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.35f)
            {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return { first, last };
}
} // namespace

// Names as users type them: upper-cased letter by letter whatever the locale, trimmed, and
// taken in any script (the letters the embedded typeface lacks come from a system typeface).
TEST (PresetNames, UpperCasingCoversNonAsciiLetters)
{
    struct Case
    {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        { "my bass", "MY BASS" },
        { "`az{ AZ@[ 09", "`AZ{ AZ@[ 09" },  // only a to z change among ASCII
        { "\xc3\xbc" "n\xc3\xaf" "c\xc3\xb8" "d\xc3\xa9", "\xc3\x9c" "N\xc3\x8f" "C\xc3\x98" "D\xc3\x89" },  // ünïcødé
        { "\xc5\x82\xc3\xb3\xc5\xbc" "ko", "\xc5\x81\xc3\x93\xc5\xbb" "KO" },                                 // łóżko
        { "\xd0\xb1\xd0\xb0\xd1\x81", "\xd0\x91\xd0\x90\xd0\xa1" },                                           // бас
        { "\xce\xb1\xce\xb2\xcf\x82", "\xce\x91\xce\x92\xce\xa3" },                                           // αβς
        { "stra\xc3\x9f" "e 1/2", "STRA\xc3\x9f" "E 1/2" },                                                   // ß has no one-letter capital
    };
    for (const auto& c : cases)
        EXPECT_EQ (upperCaseName (utf8 (c.typed)), utf8 (c.shown)) << c.typed;
}

TEST (PresetNames, SaveAsTrimsAndTakesNamesInAnyScript)
{
    ShellFixture shell;
    auto& dialog = shell.browser().saveAsDialog;
    click (shell.header->presetNameButton);
    click (shell.browser().saveAsButton);

    struct Case
    {
        juce::String name;
        bool accepted;
    };
    const Case cases[] = {
        { utf8 ("\xc3\xbc" "n\xc3\xaf" "c\xc3\xb8" "d\xc3\xa9"), true },
        { utf8 ("\xe6\x97\xa5\xe6\x9c\xac"), true },         // CJK
        { utf8 ("kick \xf0\x9f\x94\xa5"), true },             // an emoji
        { "   ", false },
    };
    for (const auto& c : cases)
    {
        dialog.nameField.setText (c.name, juce::sendNotification);
        pump();
        EXPECT_EQ (dialog.saveButton.isEnabled(), c.accepted) << c.name;
        EXPECT_EQ (dialog.titleLabel.getText() == "Save preset as...", c.accepted) << dialog.titleLabel.getText();
    }
    EXPECT_FALSE (embeddedTypefaceCanShow (utf8 ("\xe6\x97\xa5")));
    EXPECT_TRUE (embeddedTypefaceCanShow ("AZ az 09 -_()"));

    // Spaces around a name are dropped: the file and the list carry the name itself.
    dialog.nameField.setText ("  Wide Pad  ", juce::sendNotification);
    pump();
    click (dialog.saveButton);
    EXPECT_TRUE (shell.presetFile ("Wide Pad").existsAsFile());
    EXPECT_NE (shell.listed ("WIDE PAD"), nullptr);
}

// A long name stays on one line in the header, cut with an ellipsis, instead of wrapping into
// two lines too small to read.
TEST (PresetNames, ALongNameIsCutOnOneLineInTheHeader)
{
    ShellFixture shell;
    auto& button = shell.header->presetNameButton;
    shell.header->setPresetName ("SHORT");
    const auto oneLine = inkRows (looktest::render (button));
    ASSERT_GE (oneLine.first, 0);

    shell.header->setPresetName (juce::String::repeatedString ("VERY LONG NAME ", 12).trim());
    const auto picture = looktest::render (button);
    savePicture (button, "long-preset-name");
    const auto cut = inkRows (picture);
    ASSERT_GE (cut.first, 0);
    // The same line as a short name: no second line above or below it.
    EXPECT_LE (std::abs (cut.first - oneLine.first), 2) << cut.first << " " << oneLine.first;
    EXPECT_LE (std::abs (cut.second - oneLine.second), 2) << cut.second << " " << oneLine.second;
}
