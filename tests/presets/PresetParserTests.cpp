/*
 * Checks how parameter states become plist preset text and how such text is read back. Writing is
 * compared byte for byte with a fixed text, also under a locale with a decimal comma. Reading goes
 * from text through UntrustedXml to an XML tree and on to readPreset, which gives back a new state
 * built on the one it was passed. The fixture's parameter list serves both directions; further
 * tests feed in disordered, broken and out-of-range files, and the last one compares the CPU time
 * of reading with a small and a large parameter table.
 */
#include "PresetTestSupport.h"

#include "platform/UntrustedXml.h"
#include "support/ThreadCpuClock.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <chrono>

namespace
{
// Takes ownership of the element, which writePreset hands out as a raw pointer. writeTo is used
// with its default format, from which the XML header and the \r\n line ends of expectedFile come.
juce::String writeToText (juce::XmlElement* element)
{
    std::unique_ptr<juce::XmlElement> owned (element);
    juce::MemoryOutputStream out;
    owned->writeTo (out);
    return out.toString();
}

// The length is counted in UTF-8 bytes, not characters, and leaves out the closing null.
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
{
    return UntrustedXml::parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// If the text gives no document, the parser receives null and is expected to return the state as
// it was. The document is gone when this function returns, so the result must not depend on it.
PresetLoadResult readText (PresetParser& parser, const juce::ValueTree& state, const juce::String& text, ParameterList* parameters)
{
    const auto document = parseText (text);
    return parser.readPreset (state, document.get(), parameters);
}

// The position in the parameter's own list is the value the state stores for a destination, and
// the same name can have another position in another list. Call it only for a parameter that has
// destinations; -1 means that the name is not in the list.
int destinationPosition (const Parameter& parameter, const std::string& id)
{
    const auto& list = parameter.destinations->destinations;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].parameterID == id)
            return (int) i;
    return -1;
}

// Switches the process to a locale whose decimal point is a comma, generating one in a
// temporary folder when the system has none installed.
struct CommaLocale
{
    CommaLocale()
    {
        // With a null name setlocale only reports the current locale. The answer is copied into a
        // string at once, because a later setlocale call may overwrite the buffer it points to.
        previous = std::setlocale (LC_ALL, nullptr);
        if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
        {
            const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarvel-locales");
            folder.createDirectory();
            const auto command = "localedef -i de_DE -f UTF-8 \"" + folder.getChildFile ("de_DE.UTF-8").getFullPathName()
                                 + "\" >/dev/null 2>&1";
            if (std::system (command.toRawUTF8()) == 0)
            {
                // LOCPATH tells the C library where to look for locales, so it has to be set
                // before the second attempt.
                setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
                std::setlocale (LC_ALL, "de_DE.UTF-8");
            }
        }
        // Asks printf itself for the outcome, since both attempts may have failed: active is true
        // only if 0.5 really prints as "0,5".
        char buffer[16];
        std::snprintf (buffer, sizeof (buffer), "%g", 0.5);
        active = juce::String (buffer) == "0,5";
    }

    // The locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    ~CommaLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    std::string previous;
    bool active = false;
};
} // namespace

class PresetFileFormat : public ::testing::Test
{
protected:
    // Each value stands for one way of writing: a plain number, one cut to six digits, a choice
    // saved as text, a destination, a tempo fraction, a very small number and a negative one.
    juce::ValueTree smallState()
    {
        juce::ValueTree state ("Parameters");
        auto add = [&state] (const char* id, double value)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", value, nullptr);
            state.appendChild (child, nullptr);
        };
        add ("DryWet", 100.0);
        add ("Filter1Freq", 1234.5678);
        add ("Filter1State", 1.0);
        add ("Lfo1Destination1", destinationPosition (*parameters.findParameter ("Lfo1Destination1"), "InputGain"));
        add ("Lfo1SyncRate", 8.0);
        add ("Unknown", 0.00001);
        add ("WaveshaperFold", -0.5);
        return state;
    }

    // The categories "Soft", "HARD" and "R&B" come out in lower case, with the ampersand escaped.
    // Categories and Wavetable precede the parameters, which keep the order of the state.
    // 1234.5678 becomes 1234.57, choice 1 of Filter1State becomes Pre and sync rate 8 becomes 1/2.
    juce::String expectedFile() const
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<plist version=\"1.0\">\r\n"
               "  <dict>\r\n"
               "    <key>Categories</key>\r\n"
               "    <array>\r\n"
               "      <string>soft</string>\r\n"
               "      <string>hard</string>\r\n"
               "      <string>r&amp;b</string>\r\n"
               "    </array>\r\n"
               "    <key>Wavetable</key>\r\n"
               "    <string>Basics/Soft Clip 1</string>\r\n"
               "    <key>DryWet</key>\r\n"
               "    <real>100</real>\r\n"
               "    <key>Filter1Freq</key>\r\n"
               "    <real>1234.57</real>\r\n"
               "    <key>Filter1State</key>\r\n"
               "    <string>Pre</string>\r\n"
               "    <key>Lfo1Destination1</key>\r\n"
               "    <string>InputGain</string>\r\n"
               "    <key>Lfo1SyncRate</key>\r\n"
               "    <string>1/2</string>\r\n"
               "    <key>Unknown</key>\r\n"
               "    <real>1e-05</real>\r\n"
               "    <key>WaveshaperFold</key>\r\n"
               "    <real>-0.5</real>\r\n"
               "  </dict>\r\n"
               "</plist>\r\n";
    }

    juce::String writeSmallState()
    {
        // The callback returns the address of this local, which stays valid because the parser
        // that calls it does not leave the function. The file holds its first two texts joined by
        // a slash, not the path.
        TableEntry entry { "Basics", "Soft Clip 1", "/tables/Basics/Soft Clip 1.wav", false };
        Quessel2PresetParser parser (nullptr);
        parser.currentTableEntry = [&entry] { return &entry; };
        return writeToText (parser.writePreset (smallState(), &parameters, { "Soft", "HARD", "R&B" }));
    }

    Quessel2ParameterList parameters;
};

TEST_F (PresetFileFormat, GoldenBytes)
{
    EXPECT_EQ (writeSmallState(), expectedFile());
}

// A number formatted through the C locale would appear here as 1234,57 and break the comparison.
TEST_F (PresetFileFormat, GoldenBytesInACommaDecimalLocale)
{
    CommaLocale locale;
    // Without such a locale the test would prove nothing, so it is skipped rather than passed.
    if (! locale.active)
        GTEST_SKIP() << "no locale with a decimal comma can be made on this machine";
    EXPECT_EQ (writeSmallState(), expectedFile());
}

TEST_F (PresetFileFormat, NoCategoriesAndNoTableWriteNeitherEntry)
{
    Quessel2PresetParser parser (nullptr);
    const auto text = writeToText (parser.writePreset (smallState(), &parameters, {}));
    EXPECT_FALSE (text.contains ("Categories"));
    EXPECT_FALSE (text.contains ("<array>"));
    EXPECT_FALSE (text.contains ("Wavetable"));
    // With both entries left out, the first parameter follows the dict tag directly.
    EXPECT_TRUE (text.contains ("  <dict>\r\n    <key>DryWet</key>\r\n"));
}

TEST_F (PresetFileFormat, RealsUseShortestSixDigitForm)
{
    const std::pair<float, const char*> cases[] = {
        { 100.0f, "100" },   { 0.5f, "0.5" },      { 0.1f, "0.1" },           { 20000.0f, "20000" },
        { 1e-05f, "1e-05" }, { 1234567.0f, "1.23457e+06" }, { 39.90521f, "39.9052" }, { -3.0f, "-3" },
        { 0.0001f, "0.0001" }, { 999999.0f, "999999" }, { 0.0f, "0" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (PresetParser::formatReal (value), text) << value;
}

TEST_F (PresetFileFormat, EveryChoiceAndDestinationValueSurvivesAFile)
{
    TemporaryFolders folders;
    const auto defaults = makeHostState (parameters);
    PresetParser parser;
    int checked = 0;

    for (const auto* parameter : parameters.registered)
    {
        // Only parameters saved as text or with whole-number values are tried. The others are
        // rounded to six digits in the file, so they need not come back exactly.
        const bool byText = parameter->destinations != nullptr || (parameter->flags & ParameterFlags::SavedAsText) != 0;
        const bool whole = parameter->unit == ParameterUnit::Integer || parameter->unit == ParameterUnit::Switch;
        if (! byText && ! whole)
            continue;

        // Both ends of the range are included, so the first and last entry of each list are tried
        // as well.
        for (int v = (int) parameter->minimum; (float) v <= parameter->maximum; ++v)
        {
            // A fresh copy for each value, so that one step cannot leave anything behind for the
            // next.
            auto state = defaults.createCopy();
            setStateValue (state, juce::String (parameter->identifier), (float) v);
            std::unique_ptr<juce::XmlElement> element (parser.writePreset (state, &parameters, {}));
            const auto file = folders.root.getChildFile ("roundtrip.tvprs");
            ASSERT_TRUE (element->writeTo (file));

            const auto document = UntrustedXml::parseFile (file);
            const auto result = parser.readPreset (defaults, document.get(), &parameters);
            // Compares exactly, without a tolerance: whole numbers this small have an exact float
            // form.
            EXPECT_EQ (stateValue (result.state, juce::String (parameter->identifier)), (float) v)
                << parameter->identifier << " = " << v;
            ++checked;
        }
    }
    // 6 filter choices of 3, 4 destinations lists (14+14+21+21+28+28+33+33), 2 sync modes and
    // rates, waveforms, switches, resolution, step curves and length: well over 300 values.
    EXPECT_GT (checked, 300);
}

// Here the keys are out of order, several entries share a line, tabs and spaces are mixed, and a
// number stands in an integer element instead of a real one.
TEST_F (PresetFileFormat, ReadingAcceptsAnyOrderLineEndAndIndentation)
{
    const juce::String text = "<?xml version=\"1.0\"?>\n<plist><dict>"
                              "<key>WaveshaperFold</key><integer>-40</integer>\n"
                              "\t\t<key>Filter2Type</key>   <string>Notch</string>"
                              "<key>Lfo2Destination1</key><string>Lfo1FreeRate</string>"
                              "<key>DryWet</key><real>55.5</real>"
                              "</dict></plist>";
    PresetParser parser;
    const auto defaults = makeHostState (parameters);
    const auto result = readText (parser, defaults, text, &parameters);

    EXPECT_FLOAT_EQ (stateValue (result.state, "WaveshaperFold"), -40.0f);
    // The text is turned back into its position among the choices, which is 2 for Notch.
    EXPECT_FLOAT_EQ (stateValue (result.state, "Filter2Type"), 2.0f);
    EXPECT_FLOAT_EQ (stateValue (result.state, "Lfo2Destination1"),
                     (float) destinationPosition (*parameters.findParameter ("Lfo2Destination1"), "Lfo1FreeRate"));
    EXPECT_FLOAT_EQ (stateValue (result.state, "DryWet"), 55.5f);
    // Everything the file leaves out keeps its default, and the defaults themselves are untouched.
    EXPECT_FLOAT_EQ (stateValue (result.state, "Filter1Freq"), 40.0f);
    EXPECT_FLOAT_EQ (stateValue (defaults, "DryWet"), 100.0f);
}

TEST_F (PresetFileFormat, UnusableEntriesLeaveTheStateAlone)
{
    PresetParser parser;
    const auto defaults = makeHostState (parameters);
    const juce::String text = "<plist><dict>"
                              "<key>drywet</key><real>5</real>"                      // keys compare exactly
                              "<key>Lfo1Destination1</key><string>Nowhere</string>"  // no such destination
                              "<key>Filter1State</key><string>Sideways</string>"     // no such value text: 0
                              "<key>Lfo1SyncRate</key><string>7/9</string>"          // no such fraction: 0
                              "<key>OutputGain</key><real></real>"                   // empty: skipped
                              "<key></key><real>-7</real>"                            // empty key: OutputGain stays in force
                              "<key>InputGain</key><real>3</real><real>4</real>"     // the later value wins
                              "<key>Categories</key><string>a</string><string>b</string>"
                              "</dict></plist>";
    auto state = defaults.createCopy();
    // Starting from 2 makes the 0 expected below meaningful: an unknown text sets the value to 0
    // instead of leaving it alone.
    setStateValue (state, "Filter1State", 2.0f);
    const auto result = readText (parser, state, text, &parameters);

    EXPECT_FLOAT_EQ (stateValue (result.state, "DryWet"), 100.0f);
    EXPECT_FLOAT_EQ (stateValue (result.state, "Lfo1Destination1"), 0.0f);
    EXPECT_FLOAT_EQ (stateValue (result.state, "Filter1State"), 0.0f);
    EXPECT_FLOAT_EQ (stateValue (result.state, "Lfo1SyncRate"), 0.0f);
    // The empty value is skipped but the key stays pending, and the empty key does not replace it,
    // so -7 goes to OutputGain.
    EXPECT_FLOAT_EQ (stateValue (result.state, "OutputGain"), -7.0f);
    EXPECT_FLOAT_EQ (stateValue (result.state, "InputGain"), 4.0f);

    // Categories are taken only from an array; strings that follow the key directly do not count.
    EXPECT_TRUE (PresetParser::readCategories (parseText (text).get()).empty());
}

// The texts range from no document at all to a plist without content. Each has to give the
// unchanged defaults, no extras and no categories.
TEST_F (PresetFileFormat, BrokenDocumentsGiveTheDefaults)
{
    PresetParser parser;
    const auto defaults = makeHostState (parameters);
    for (const juce::String text : { "", "not xml at all", "<plist/>", "<plist><dict>" })
    {
        const auto result = readText (parser, defaults, text, &parameters);
        EXPECT_TRUE (result.state.isEquivalentTo (defaults)) << text;
        EXPECT_TRUE (result.extras.empty());
        EXPECT_TRUE (PresetParser::readCategories (parseText (text).get()).empty());
    }
    // A null document is a valid argument and has the same result.
    const auto result = parser.readPreset (defaults, nullptr, &parameters);
    EXPECT_TRUE (result.state.isEquivalentTo (defaults));
}

TEST_F (PresetFileFormat, WavetableKeyIsAnExtraOnlyForTheProductParser)
{
    const juce::String text = "<plist><dict><key>Wavetable</key><string>Fold/Sine Fold</string>"
                              "<key>DryWet</key><real>20</real></dict></plist>";
    const auto defaults = makeHostState (parameters);

    // The base parser has no use for the key and passes over it, without disturbing the DryWet
    // entry that follows.
    PresetParser base;
    EXPECT_TRUE (readText (base, defaults, text, &parameters).extras.empty());

    Quessel2PresetParser product (nullptr);
    const auto result = readText (product, defaults, text, &parameters);
    // Fatal, because at() throws if the key is missing.
    ASSERT_EQ (result.extras.size(), 1u);
    EXPECT_EQ (result.extras.at ("Wavetable"), "Fold/Sine Fold");
    EXPECT_FLOAT_EQ (stateValue (result.state, "DryWet"), 20.0f);

    const auto without = readText (product, defaults, "<plist><dict><key>DryWet</key><real>20</real></dict></plist>", &parameters);
    EXPECT_TRUE (without.extras.empty());
}

// The array under another key is passed over, the empty string element is dropped, and an integer
// element counts like a string. Case is kept on reading, so "Hard" stays as it is, and the second
// Categories array is ignored.
TEST_F (PresetFileFormat, CategoriesComeFromTheFirstCategoriesArray)
{
    const auto document = parseText ("<plist><dict><key>Other</key><array><string>x</string></array>"
                                     "<key>Categories</key><array><string>Hard</string><string/><integer>textured</integer></array>"
                                     "<key>Categories</key><array><string>late</string></array></dict></plist>");
    EXPECT_EQ (PresetParser::readCategories (document.get()), (std::vector<juce::String> { "Hard", "textured" }));
}

TEST_F (PresetFileFormat, PackInfo)
{
    // The desktop description wins over the plain one wherever it stands: the first text has it
    // last, the second has it first.
    PresetParser parser;
    const auto desktopLast = parseText ("<plist><dict><key>PackName</key><string>Drums</string>"
                                        "<key>PackDescription</key><string>plain</string>"
                                        "<key>PackDescription_desktop</key><string>desktop</string>"
                                        "<key>WebURL</key><string>https://example.com/drums</string>"
                                        "<key>QandelPack</key><true/></dict></plist>");
    const auto info = parser.readPackInfo (desktopLast.get());
    EXPECT_EQ (info.kind, DirectoryKind::Pack);
    EXPECT_EQ (info.name, "Drums");
    EXPECT_EQ (info.description, "desktop");
    EXPECT_EQ (info.webLink.toString (false), "https://example.com/drums");
    EXPECT_TRUE (info.hasPackMarker);

    const auto desktopFirst = parseText ("<plist><dict><key>PackDescription_desktop</key><string>desktop</string>"
                                         "<key>PackDescription</key><string>plain</string></dict></plist>");
    const auto second = parser.readPackInfo (desktopFirst.get());
    EXPECT_EQ (second.description, "desktop");
    EXPECT_FALSE (second.hasPackMarker);
}

// Two rules meet here: what is not a finite number falls back to the parameter's default, and a
// finite number outside the range moves to its nearest end. So 99 becomes 36 for InputGain, and a
// sequencer length of 0 becomes 1. "12abc" is not read as 12, since the whole text has to be a
// number.
TEST_F (PresetFileFormat, NonFiniteAndOutOfRangeNumbersAreMadeSafe)
{
    PresetParser parser;
    const juce::String text = "<plist><dict>"
                              "<key>DryWet</key><real>nan</real>"
                              "<key>OutputGain</key><real>inf</real>"
                              "<key>Filter1Freq</key><real>-inf</real>"
                              "<key>InputGain</key><real>99</real>"
                              "<key>WaveshaperFold</key><real>1e9</real>"
                              "<key>Lfo1Destination1</key><real>40</real>"
                              "<key>SequencerDestination2</key><real>-3</real>"
                              "<key>SequencerLength</key><integer>0</integer>"
                              "<key>Filter2Gain</key><real>12abc</real>"
                              "</dict></plist>";
    const auto result = readText (parser, makeHostState (parameters), text, &parameters);

    EXPECT_FLOAT_EQ (stateValue (result.state, "DryWet"), 100.0f);       // nan: the default
    EXPECT_FLOAT_EQ (stateValue (result.state, "OutputGain"), 0.0f);     // inf: the default
    EXPECT_FLOAT_EQ (stateValue (result.state, "Filter1Freq"), 40.0f);   // -inf: the default
    EXPECT_FLOAT_EQ (stateValue (result.state, "Filter2Gain"), 0.0f);    // not a number: the default
    EXPECT_FLOAT_EQ (stateValue (result.state, "InputGain"), 36.0f);
    EXPECT_FLOAT_EQ (stateValue (result.state, "WaveshaperFold"), 100.0f);
    // The list has 14 entries, so its last position is 13.
    EXPECT_FLOAT_EQ (stateValue (result.state, "Lfo1Destination1"), 13.0f);  // past the list: its last entry
    EXPECT_FLOAT_EQ (stateValue (result.state, "SequencerDestination2"), 0.0f);
    EXPECT_FLOAT_EQ (stateValue (result.state, "SequencerLength"), 1.0f);
}

namespace
{
// A parameter table of count plain parameters "P0", "P1", ... from 0 to 1.
class ManyParameters : public ParameterList
{
public:
    // The argument after the range is the default, 0.5; the test below relies on it for a
    // parameter the file does not mention.
    explicit ManyParameters (int count) : ParameterList (count)
    {
        for (int i = 0; i < count; ++i)
            registerParameter (new Parameter (i, "P" + std::to_string (i), ParameterRange (0, 1, ParameterUnit::Decimal), 0.5f, 0));
    }
    std::vector<int> getIndexSet() override { return {}; }
};

// Only the difference between two calls is used, so it does not matter where the clock starts.
double threadCpuSeconds()
{
    return std::chrono::duration<double> (ThreadCpuClock::now().time_since_epoch()).count();
}
} // namespace

// Each element of a file is matched to its parameter through a table: the cost of reading a
// file grows with the file, not with the file times the number of parameters. The same file of
// 20,000 unknown keys, read with 8 and with 2,000 parameters, takes about the same CPU time;
// matching each element by walking the parameters made the larger table some hundred times
// slower. The two are measured alike on the same thread, so the comparison holds on a busy
// machine.
TEST (PresetReadingCost, DoesNotGrowWithTheNumberOfParameters)
{
    // Built as a std::string: appending to a juce::String 20,000 times copies it each time.
    std::string text = "<plist version=\"1.0\"><dict>\n";
    for (int i = 0; i < 20000; ++i)
        text += "<key>Unknown" + std::to_string (i) + "</key><real>0.5</real>\n";
    // The one known key comes last, so finding its value shows that the reader went through the
    // whole file.
    text += "<key>P3</key><real>0.25</real>\n</dict></plist>\n";
    // Parsed once and outside the measurement, so both table sizes read the same tree and the cost
    // of parsing does not count.
    const auto document = UntrustedXml::parse (text.data(), text.size());
    ASSERT_NE (document, nullptr);

    PresetParser parser;
    // Gives the lowest of three measured times, because a disturbance such as a cold cache can
    // only make a run slower. The parameter table and the start state are built before the clock
    // is read.
    const auto cheapestRead = [&] (int parameterCount)
    {
        ManyParameters parameters (parameterCount);
        const auto state = makeHostState (parameters);
        // Larger than any real measurement, so the first round always replaces it.
        double best = 1e9;
        for (int round = 0; round < 3; ++round)
        {
            const auto start = threadCpuSeconds();
            const auto result = parser.readPreset (state, document.get(), &parameters);
            best = std::min (best, threadCpuSeconds() - start);
            EXPECT_TRUE (result.isPreset);
            EXPECT_EQ (stateValue (result.state, "P3"), 0.25f);
            // P2 is not in the file and keeps its default, so a value assigned to the wrong
            // parameter would be noticed.
            EXPECT_EQ (stateValue (result.state, "P2"), 0.5f);
        }
        return best;
    };
    const auto few = cheapestRead (8);
    const auto many = cheapestRead (2000);
    // The factor allows for uneven measurements and the 5 ms for very short ones. If the small
    // table takes 10 ms the limit is 45 ms, while a cost growing a hundredfold would come to about
    // a second.
    EXPECT_LT (many, 4.0 * few + 0.005) << "8 parameters: " << few << " s, 2000 parameters: " << many << " s";
}
