#include "platform/UnicodeText.h"
#include "platform/UntrustedXml.h"
#include "presets/PresetParser.h"
#include "support/UniqueFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace unicodetext
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace unicodetext

using unicodetext::utf8;

// Each byte that starts no well-formed sequence reads as one U+FFFD; the letters around it stay.
TEST (UnicodeText, BrokenBytesDecodeAsReplacementCharacters)
{
    struct Case
    {
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        { "Bad\xff\xfeName", "Bad\xef\xbf\xbd\xef\xbf\xbdName" },
        { "caf\xc3\xa9", "caf\xc3\xa9" },
        { "a\xc3", "a\xef\xbf\xbd" },                                        // cut short at the end
        { "a\xe2\x82z", "a\xef\xbf\xbd\xef\xbf\xbdz" },                      // cut short inside
        { "\xc0\x80x", "\xef\xbf\xbd\xef\xbf\xbdx" },                        // overlong zero
        { "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },           // a surrogate
        { "\xf0\x9f\x8e\xb9", "\xf0\x9f\x8e\xb9" },
        { "Plain ASCII 1", "Plain ASCII 1" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (UnicodeText::decodeUtf8 (c.bytes.data(), c.bytes.size()), utf8 (c.text)) << c.bytes;
        auto repaired = c.bytes;
        EXPECT_EQ (UnicodeText::replaceInvalidUtf8 (repaired), c.bytes != c.text) << c.bytes;
        EXPECT_EQ (repaired, std::string (c.text)) << c.bytes;
    }
    // Only the bytes asked for: a name is read out of a longer path.
    EXPECT_EQ (UnicodeText::decodeUtf8 ("Name.tvprs", 4), utf8 ("Name"));
    EXPECT_EQ (UnicodeText::decodeUtf8 ("Gr\xc3\xbc\xc3\x9f" "e.tvprs", 7), utf8 ("Gr\xc3\xbc\xc3\x9f" "e"));
}

TEST (UnicodeText, ComposedFormJoinsLettersWithTheirMarks)
{
    struct Case
    {
        const char* text;
        const char* composed;
    };
    const Case cases[] = {
        { "u\xcc\x88" "ber", "\xc3\xbc" "ber" },                  // u + diaeresis
        { "\xc3\xbc" "ber", "\xc3\xbc" "ber" },                   // already composed
        { "e\xcc\x81\xcc\xa3", "\xe1\xba\xb9\xcc\x81" },          // marks reordered, then joined
        { "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab", "\xed\x95\x9c" }, // Hangul jamo
        { "\xe2\x84\xab", "\xc3\x85" },                           // Angstrom sign
        { "plain ASCII", "plain ASCII" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UnicodeText::composed (utf8 (c.text)), utf8 (c.composed)) << c.text;
}

// juce::String sizes its copies by its own decoding, which reads an overlong form or a sequence
// that decodes to zero as shorter than it is: such bytes are not handed to it.
TEST (UnicodeText, NamesJuceStringsCannotHoldAreTold)
{
    for (const char* held : { "plain", "caf\xc3\xa9", "Bad\xff\xfeName.tvprs", "a\xc3.tvprs", "\xe6\x97\xa5" })
        EXPECT_TRUE (UnicodeText::juceStringCanHold (held)) << held;
    for (const char* refused : { "a\xc0\x80" "b.tvprs", "a\xc1\x81.tvprs", "a\xe0\x80\x80.tvprs", "a\xf0\x80\x80\x80.tvprs", "end\xff" })
        EXPECT_FALSE (UnicodeText::juceStringCanHold (refused)) << refused;
}

// Names and paths are sorted byte-wise where that gives JUCE's own order: every pair of a table
// of texts, broken bytes among them, compares as juce::String::compare does.
TEST (UnicodeText, CodePointOrderIsJuceStringOrder)
{
    const char* texts[] = { "", "a", "USER 000001", "USER 000010", "USER 00001", "user 000001", "caf", "cafe",
                            "caf\xc3\xa9", "caf\xc3\xa9s", "a\xc3", "aA", "a\xc3" "b", "a\xc3" "c", "a\xc3\xa9",
                            "Bad\xff\xfeName", "Bad\xff\xfdName", "\xe6\x97\xa5\xe6\x9c\xac", "\xce\x94\xce\xad",
                            "\xef\xbf\xbd", "/tmp/x/Presets/A.tvprs", "/tmp/x/Presets/A .tvprs" };
    const auto sign = [] (int order) { return (order > 0) - (order < 0); };
    for (const char* first : texts)
        for (const char* second : texts)
        {
            const juce::String a { juce::CharPointer_UTF8 { first } }, b { juce::CharPointer_UTF8 { second } };
            EXPECT_EQ (UnicodeText::compareCodePoints (a, b), sign (a.compare (b))) << first << " / " << second;
        }
}

// A preset file with a broken byte in a category is read with that byte as U+FFFD; read strictly
// (as state chunks are) it is refused whole.
TEST (UnicodeText, PresetFilesWithBrokenBytesAreReadAroundThem)
{
    const auto folder = makeUniqueTemporaryFolder ("tarvel-unicode");
    const auto file = folder.getChildFile ("Broken.tvprs");
    const std::string text = "<plist version=\"1.0\"><dict><key>Categories</key><array><string>so\xfft</string>"
                             "<string>hard</string></array></dict></plist>";
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    EXPECT_EQ (UntrustedXml::parseFile (file), nullptr);
    const auto document = UntrustedXml::parseFile (file, UntrustedXml::InvalidText::replace);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (PresetParser::readCategories (document.get()), (std::vector<juce::String> { utf8 ("so\xef\xbf\xbdt"), "hard" }));
    folder.deleteRecursively();
}
