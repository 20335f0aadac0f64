#include "platform/UntrustedXml.h"
#include "presets/FactoryResources.h"
#include "support/UniqueFolder.h"
#include "support/ThreadCpuClock.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>


namespace
{
using namespace std::chrono_literals;

// The bytes in a heap block of exactly their size, so that AddressSanitizer sees any read past
// the end (a std::string would carry a terminating zero that hides it).
std::unique_ptr<juce::XmlElement> parseExact (const std::string& bytes)
{
    std::unique_ptr<char[]> block (new char[bytes.size()]);
    std::memcpy (block.get(), bytes.data(), bytes.size());
    return UntrustedXml::parse (block.get(), bytes.size());
}

std::unique_ptr<juce::XmlElement> parseJuce (const std::string& bytes)
{
    return juce::parseXML (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
}

juce::MemoryBlock chunkOf (const std::string& text, std::int64_t declaredLength, bool terminated = true)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) declaredLength);
    out.write (text.data(), text.size());
    if (terminated)
        out.writeByte (0);
    return out.getMemoryBlock();
}

std::unique_ptr<juce::XmlElement> parseChunk (const juce::MemoryBlock& chunk)
{
    std::unique_ptr<char[]> block (new char[chunk.getSize()]);
    std::memcpy (block.get(), chunk.getData(), chunk.getSize());
    return UntrustedXml::parseStateChunk (block.get(), chunk.getSize());
}

juce::String describe (const std::string& bytes)
{
    juce::String text;
    for (const unsigned char c : bytes)
        text << (c >= 0x20 && c < 0x7f ? juce::String::charToString ((juce::juce_wchar) c) : "\\x" + juce::String::toHexString ((int) c));
    return text;
}
} // namespace

// What the plug-in writes itself reads back as the same tree JUCE's parser builds, so that every
// reader of presets and states sees what it always saw.
TEST (UntrustedXml, BuildsTheTreeJuceBuildsForWellFormedDocuments)
{
    const std::vector<std::string> documents {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<plist version=\"1.0\">\n  <dict>\n    <key>Categories</key>\n"
        "    <array>\n      <string>hard</string>\n    </array>\n    <key>DryWet</key>\n    <real>100</real>\n  </dict>\n</plist>\n",
        "<Parameters PresetName=\"A &amp; B &lt;C&gt; &quot;D&quot; &apos;E&apos;\" Wavetable=\"Digital/Bit Crush\">"
        "<PARAM id=\"DryWet\" value=\"55.5\"/><PARAM id=\"InputGain\" value=\"-3\"/></Parameters>",
        "<a>\r\n  text with\r\nlines &#233;&#x263A; \xc3\xa9 <!-- dropped --> and more  <b/>  tail  </a>",
        "<a><![CDATA[<not a tag> & ]]><b>x</b><![CDATA[]]>  </a>",
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"
        "<plist><dict><key>K</key><string>v</string></dict></plist>",
        "<a attr='single' other=\"line&#10;break\"><!-- only a comment --></a>",
    };
    for (const auto& document : documents)
    {
        const auto ours = parseExact (document);
        const auto juces = parseJuce (document);
        ASSERT_NE (ours, nullptr) << document;
        ASSERT_NE (juces, nullptr) << document;
        EXPECT_TRUE (ours->isEquivalentTo (juces.get(), false))
            << document << "\nours:  " << ours->toString() << "\njuce's: " << juces->toString();
    }
}

TEST (UntrustedXml, FactoryPresetsParseAsJuceParsesThem)
{
    juce::ZipFile archive (new juce::MemoryInputStream (FactoryResources::factoryPresetArchive,
                                                        FactoryResources::factoryPresetArchiveSize, false),
                           true);
    int compared = 0;
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto name = archive.getEntry (i)->filename;
        if (! name.endsWith (".tvprs"))
            continue;
        std::unique_ptr<juce::InputStream> forUs (archive.createStreamForEntry (i));
        std::unique_ptr<juce::InputStream> forJuce (archive.createStreamForEntry (i));
        ASSERT_TRUE (forUs != nullptr && forJuce != nullptr) << name;
        const auto ours = UntrustedXml::parseStream (*forUs);
        const auto juces = juce::parseXML (forJuce->readEntireStreamAsString());
        ASSERT_NE (ours, nullptr) << name;
        ASSERT_NE (juces, nullptr) << name;
        EXPECT_TRUE (ours->isEquivalentTo (juces.get(), false)) << name;
        ++compared;
    }
    EXPECT_EQ (compared, 37);
}

// The inputs that made JUCE 7.0.5's parser loop, read past its buffer, copy a negative size or
// expand entities: each is either refused or read as what it is, and every call returns.
TEST (UntrustedXml, HostileDocumentsAreRefusedOrReadSafely)
{
    struct Case
    {
        std::string bytes;
        bool accepted;
    };
    const std::string laughs = "<!DOCTYPE a [<!ENTITY l \"lol\"><!ENTITY l2 \"&l;&l;&l;&l;&l;&l;&l;&l;&l;&l;\">"
                               "<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">]><a>&l3;</a>";
    const std::vector<Case> cases {
        { "<Parameters><?pi?>x</Parameters>", true },  // looped forever
        { "<Parameters><?pi x?><?pi?>x<?pi?></Parameters>", true },
        { "<P>&#x", false },  // read past the end
        { "<P>&#", false },
        { "<P>&#x110000;</P>", false },
        { "<P>&#0;</P>", false },
        { "<P>&", false },
        { "<P a=\"&#x", false },
        { "<!DOCTYPE a [", false },  // copied a negative size
        { "<!DOCTYPE a [<!ELEMENT", false },
        { "<!DOCTYPE a [ ]", false },
        { "<!DOCTYPE", false },
        { "<!DOCTYPE a [<!ATTLIST a b CDATA \"c\">]><a/>", true },
        { laughs, false },  // any entity declaration is refused
        { "<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><a>&e;</a>", false },
        { "<!DOCTYPE a [<!ENTITY % p SYSTEM \"/etc/passwd\"> %p;]><a/>", false },
        { "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a>&undeclared;</a>", false },
        { "<a>&undeclared;</a>", false },
        { "<a></b>", false },
        { "<a>", false },
        { "<a/><b/>", false },
        { "<a/>trailing", false },
        { "", false },
        { "   ", false },
        { std::string ("<a>\0</a>", 8), false },
        { "<![CDATA[x", false },
        { "<a><![CDATA[x", false },
        { "<a><!-- unterminated", false },
        { "<a b=\"1\" b=\"2\"/>", false },
        { "<a b=1/>", false },
    };
    for (const auto& c : cases)
    {
        const Watchdog watchdog (10s, "parsing a hostile document");
        const auto root = parseExact (c.bytes);
        EXPECT_EQ (root != nullptr, c.accepted) << describe (c.bytes);
    }

    const auto pi = parseExact ("<Parameters><?pi?>x</Parameters>");
    ASSERT_NE (pi, nullptr);
    EXPECT_EQ (pi->getAllSubText(), "x");
}

// The text is checked before parsing: every malformed sequence refuses the document, wherever it
// stands, the very end included; valid text of every length parses.
TEST (UntrustedXml, TextMustBeValidUtf8)
{
    const std::vector<std::string> invalid {
        "\x80", "\xbf", "\xc0\x80", "\xc1\xbf", "\xe0\x80\x80", "\xed\xa0\x80", "\xed\xbf\xbf", "\xf0\x80\x80\x80",
        "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "\xfe", "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xc3\x28",
    };
    for (const auto& sequence : invalid)
    {
        for (const auto& document : { "<a>" + sequence + "</a>", "<a b=\"" + sequence + "\"/>", "<a/>" + sequence, "<a>x</a>" + sequence,
                                      "<a>" + sequence })
        {
            EXPECT_FALSE (UntrustedXml::isValidUtf8 (document.data(), document.size())) << describe (document);
            EXPECT_EQ (parseExact (document), nullptr) << describe (document);
        }
    }

    for (const std::string sequence : { "\x7f", "\xc2\x80", "\xdf\xbf", "\xe0\xa0\x80", "\xef\xbf\xbd", "\xee\x80\x80", "\xf0\x90\x80\x80",
                                        "\xf4\x8f\xbf\xbf" })
    {
        const auto document = "<a>" + sequence + "</a>";
        EXPECT_TRUE (UntrustedXml::isValidUtf8 (document.data(), document.size())) << describe (document);
    }
    const auto accented = parseExact ("<a b=\"\xc3\xa9\">\xe2\x82\xac \xf0\x9f\x8e\xb9</a>");
    ASSERT_NE (accented, nullptr);
    EXPECT_EQ (accented->getAllSubText(), juce::String::fromUTF8 ("\xe2\x82\xac \xf0\x9f\x8e\xb9"));
    EXPECT_EQ (accented->getStringAttribute ("b"), juce::String::fromUTF8 ("\xc3\xa9"));

    // A declared encoding does not change how the bytes are read.
    EXPECT_EQ (parseExact ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9</a>"), nullptr);
    const auto declared = parseExact ("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\xc3\xa9</a>");
    ASSERT_NE (declared, nullptr);
    EXPECT_EQ (declared->getAllSubText(), juce::String::fromUTF8 ("\xc3\xa9"));
}

TEST (UntrustedXml, SizeDepthAndAttributeCountAreBounded)
{
    const auto nested = [] (int depth)
    {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    EXPECT_NE (parseExact (nested (UntrustedXml::maxDepth)), nullptr);
    EXPECT_EQ (parseExact (nested (UntrustedXml::maxDepth + 1)), nullptr);
    {
        // Deep enough to overflow the stack of any recursive reader or destructor.
        const Watchdog watchdog (10s, "parsing deep nesting");
        EXPECT_EQ (parseExact (nested (200000)), nullptr);
    }

    const auto withAttributes = [] (int count)
    {
        std::string text = "<a";
        for (int i = 0; i < count; ++i)
            text += " n" + std::to_string (i) + "=\"\"";
        return text + "/>";
    };
    EXPECT_NE (parseExact (withAttributes (UntrustedXml::maxAttributes)), nullptr);
    EXPECT_EQ (parseExact (withAttributes (UntrustedXml::maxAttributes + 1)), nullptr);

    std::string large = "<a>";
    large += std::string (UntrustedXml::maxDocumentBytes - 7, 'x');
    large += "</a>";
    ASSERT_EQ (large.size(), UntrustedXml::maxDocumentBytes);
    EXPECT_NE (parseExact (large), nullptr);
    large.insert (3, "x");
    EXPECT_EQ (parseExact (large), nullptr);

    // Many siblings build in linear time: four times the siblings take about four times as long
    // (sixteen times, were it quadratic), against a quarter measured just before, both in this
    // thread's processor time so that other jobs on the machine move neither.
    const auto siblings = [] (size_t bytes)
    {
        std::string text = "<a>";
        while (text.size() < bytes - 16)
            text += "<b/>";
        return text + "</a>";
    };
    const auto quarter = siblings (UntrustedXml::maxDocumentBytes / 4);
    auto start = ThreadCpuClock::now();
    ASSERT_NE (parseExact (quarter), nullptr);
    const auto quarterTime = ThreadCpuClock::now() - start;

    const auto wide = siblings (UntrustedXml::maxDocumentBytes);
    start = ThreadCpuClock::now();
    const auto root = parseExact (wide);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getNumChildElements(), (int) ((wide.size() - 7) / 4));
    EXPECT_LT (ThreadCpuClock::now() - start, 8 * quarterTime + 500ms);
}

// The chunk framing JUCE's copyXmlToBinary writes, read as JUCE's getXmlFromBinary reads it:
// the text ends at the length given, at the end of the data or at a zero byte.
TEST (UntrustedXml, StateChunkFraming)
{
    const std::string text = "<Parameters a=\"1\"/>";
    const auto length = (std::int64_t) text.size();

    juce::MemoryBlock written;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), written);
    const auto fromJuce = parseChunk (written);
    ASSERT_NE (fromJuce, nullptr);
    EXPECT_EQ (fromJuce->getStringAttribute ("a"), "1");

    struct Case
    {
        juce::MemoryBlock chunk;
        bool accepted;
        const char* what;
    };
    const std::vector<Case> cases {
        { chunkOf (text, length), true, "as written" },
        { chunkOf (text, length + 1000, false), true, "length past the end" },
        { chunkOf (text + std::string ("\0<junk", 6), length + 6), true, "zero byte ends the text" },
        { chunkOf (text, length - 1), false, "length cuts the text" },
        { chunkOf (text, 0), false, "zero length" },
        { chunkOf (text, -5), false, "negative length" },
        { chunkOf (text, 0x80000000LL), false, "length read as negative" },
        { chunkOf ("", 1), false, "nothing after the header" },
        { chunkOf ("<Parameters>\xc3", 13, false), false, "invalid UTF-8 at the very end" },
        { chunkOf ("<P>&#x", 6, false), false, "unfinished character reference at the very end" },
        { juce::MemoryBlock ("VC2!\x05\x00\x00\x00", 8), false, "header only" },
        { juce::MemoryBlock ("VC2", 3), false, "short header" },
        { [&]
          {
              auto chunk = chunkOf (text, length);
              static_cast<char*> (chunk.getData())[3] = '?';
              return chunk;
          }(), false, "other magic" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseChunk (c.chunk) != nullptr, c.accepted) << c.what;

    EXPECT_EQ (UntrustedXml::parseStateChunk (nullptr, 100), nullptr);
}

// Only regular files are read, and only up to the limit: a link to a device, a named pipe with
// no writer or an endless stream never blocks or fills memory.
TEST (UntrustedXml, FilesAreReadOnlyWhenRegularAndSmall)
{
    const auto folder = makeUniqueTemporaryFolder ("tarvel-untrusted-xml");
    const auto good = folder.getChildFile ("good.xml");
    ASSERT_TRUE (good.replaceWithText ("<a>x</a>"));
    ASSERT_NE (UntrustedXml::parseFile (good), nullptr);

    const auto zeroLink = folder.getChildFile ("zero.xml");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zeroLink, true));
    const auto fifo = folder.getChildFile ("fifo.xml");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto large = folder.getChildFile ("large.xml");
    ASSERT_TRUE (large.replaceWithText ("<a>" + juce::String::repeatedString ("x", (int) UntrustedXml::maxDocumentBytes) + "</a>"));

    for (const auto& file : { zeroLink, fifo, large, juce::File ("/dev/zero"), juce::File ("/dev/urandom"), folder,
                              folder.getChildFile ("missing.xml") })
    {
        const Watchdog watchdog (10s, "reading a file that is not a small regular file");
        EXPECT_EQ (UntrustedXml::parseFile (file), nullptr) << file.getFullPathName();
        juce::MemoryBlock bytes;
        EXPECT_FALSE (UntrustedXml::readRegularFile (file, 1 << 16, bytes)) << file.getFullPathName();
        EXPECT_EQ (bytes.getSize(), 0u);
    }

    // The stream keeps its own copy: the block is a temporary.
    juce::MemoryInputStream endless (juce::MemoryBlock (UntrustedXml::maxDocumentBytes + 10, true), true);
    EXPECT_EQ (UntrustedXml::parseStream (endless), nullptr);
    juce::MemoryInputStream small ("<a>x</a>", 8, false);
    EXPECT_NE (UntrustedXml::parseStream (small), nullptr);

    folder.deleteRecursively();
}
