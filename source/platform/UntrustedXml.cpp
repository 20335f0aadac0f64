#include "platform/UntrustedXml.h"

#include "platform/UnicodeText.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String fromUtf8 (const XML_Char* text)
{
    return juce::String::fromUTF8 (text);
}

// Builds the element tree from expat's events. Children are gathered per open element and
// attached when it closes, so that building stays linear in the number of siblings (appending
// to a juce::XmlElement walks its child list).
class TreeBuilder
{
public:
    explicit TreeBuilder (XML_Parser p) : parser (p)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetCharacterDataHandler (parser, characterData);
        XML_SetCdataSectionHandler (parser, startCdata, endCdata);
        XML_SetEntityDeclHandler (parser, entityDeclaration);
        XML_SetSkippedEntityHandler (parser, skippedEntity);
        // Parameter entities and the external subset are never read: expat reads no file of
        // its own, and without an external entity handler no entity's text is ever fetched.
        XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    std::unique_ptr<juce::XmlElement> takeRoot()
    {
        return refused || ! open.empty() ? nullptr : std::move (root);
    }

    bool refused = false;

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
        std::string text;  // character data since the last tag, not yet a text element
    };

    static TreeBuilder& of (void* userData) { return *static_cast<TreeBuilder*> (userData); }

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    // A run of character data becomes a text element unless it is only white space.
    static void flushText (OpenElement& element)
    {
        if (element.text.empty())
            return;
        const auto text = juce::String::fromUTF8 (element.text.data(), (int) element.text.size());
        if (text.containsNonWhitespaceChars())
            element.children.push_back (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (text)));
        element.text.clear();
    }

    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = of (userData);
        if (self.refused)
            return;
        if ((int) self.open.size() >= UntrustedXml::maxDepth)
            return self.refuse();

        auto element = std::make_unique<juce::XmlElement> (fromUtf8 (name));
        int count = 0;
        for (auto** attribute = attributes; attribute[0] != nullptr; attribute += 2)
        {
            if (++count > UntrustedXml::maxAttributes)
                return self.refuse();
            // Expat has refused a document that repeats an attribute, so this only appends.
            element->setAttribute (juce::Identifier (fromUtf8 (attribute[0])), fromUtf8 (attribute[1]));
        }

        if (! self.open.empty())
            flushText (self.open.back());
        self.open.push_back ({ std::move (element), {}, {} });
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        auto& self = of (userData);
        if (self.refused || self.open.empty())
            return;

        auto closing = std::move (self.open.back());
        self.open.pop_back();
        flushText (closing);
        // Inserting at the front is constant time; going backwards keeps the document's order.
        for (auto child = closing.children.rbegin(); child != closing.children.rend(); ++child)
            closing.element->insertChildElement (child->release(), 0);

        if (self.open.empty())
            self.root = std::move (closing.element);
        else
            self.open.back().children.push_back (std::move (closing.element));
    }

    static void XMLCALL characterData (void* userData, const XML_Char* text, int length)
    {
        auto& self = of (userData);
        if (self.refused || self.open.empty() || length <= 0)
            return;
        if (self.inCdata)
            self.cdata.append (text, (size_t) length);
        else
            self.open.back().text.append (text, (size_t) length);
    }

    static void XMLCALL startCdata (void* userData)
    {
        auto& self = of (userData);
        if (self.refused || self.open.empty())
            return;
        flushText (self.open.back());
        self.inCdata = true;
        self.cdata.clear();
    }

    // A CDATA section is a text element of its own, even when empty or white space.
    static void XMLCALL endCdata (void* userData)
    {
        auto& self = of (userData);
        if (self.refused || self.open.empty())
            return;
        self.inCdata = false;
        const auto text = juce::String::fromUTF8 (self.cdata.data(), (int) self.cdata.size());
        self.open.back().children.push_back (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (text)));
        self.cdata.clear();
    }

    static void XMLCALL entityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int,
                                           const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        of (userData).refuse();
    }

    static void XMLCALL skippedEntity (void* userData, const XML_Char*, int)
    {
        of (userData).refuse();
    }

    XML_Parser parser;
    std::vector<OpenElement> open;
    std::unique_ptr<juce::XmlElement> root;
    std::string cdata;
    bool inCdata = false;
};

struct ParserDeleter
{
    void operator() (XML_Parser parser) const { XML_ParserFree (parser); }
};
} // namespace

bool UntrustedXml::isValidUtf8 (const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (size_t i = 0; i < size;)
    {
        const auto length = UnicodeText::sequenceLength (bytes + i, size - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> UntrustedXml::parse (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > maxDocumentBytes || ! isValidUtf8 (data, size))
        return nullptr;

    // The encoding given here overrides whatever the document declares.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return nullptr;

    TreeBuilder builder (parser.get());
    const auto status = XML_Parse (parser.get(), static_cast<const char*> (data), (int) size, XML_TRUE);
    if (status != XML_STATUS_OK || builder.refused)
        return nullptr;
    return builder.takeRoot();
}

std::unique_ptr<juce::XmlElement> UntrustedXml::parse (const juce::MemoryBlock& bytes)
{
    return parse (bytes.getData(), bytes.getSize());
}

bool UntrustedXml::readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes, ReadRefusal* refusal)
{
    bytes.reset();
    const auto refuse = [&bytes, refusal] (ReadRefusal::Kind kind, int error)
    {
        bytes.reset();
        if (refusal != nullptr)
            *refusal = { kind, error };
        return false;
    };
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return refuse (ReadRefusal::missing, ENOENT);

    // Opened without blocking, so that a named pipe cannot stall the open; anything but a
    // regular file is refused before a byte is read.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse (errno == ENOENT || errno == ENOTDIR ? ReadRefusal::missing : ReadRefusal::unreadable, errno);

    bool ok = false;
    int error = 0;
    auto kind = ReadRefusal::unreadable;
    struct stat status {};
    if (::fstat (fd, &status) != 0)
        error = errno;
    else if (! S_ISREG (status.st_mode))
        kind = ReadRefusal::notRegular;
    else if (status.st_size < 0 || (std::uint64_t) status.st_size > (std::uint64_t) maxBytes)
        kind = ReadRefusal::tooLarge;
    else
    {
        // The file may grow between fstat and read: read one byte more than allowed to notice.
        bytes.setSize ((size_t) status.st_size + 1);
        size_t filled = 0;
        ok = true;
        while (filled < bytes.getSize())
        {
            const auto got = ::read (fd, static_cast<char*> (bytes.getData()) + filled, bytes.getSize() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                error = errno;
                ok = false;
                break;
            }
            if (got == 0)
                break;
            filled += (size_t) got;
            if (filled > maxBytes)
            {
                kind = ReadRefusal::tooLarge;
                ok = false;
                break;
            }
            if (filled == bytes.getSize())
                bytes.setSize (std::min (maxBytes + 1, bytes.getSize() * 2));
        }
        if (ok)
            bytes.setSize (filled);
    }
    ::close (fd);
    if (! ok)
        return refuse (kind, error);
    if (refusal != nullptr)
        *refusal = {};
    return true;
}

std::unique_ptr<juce::XmlElement> UntrustedXml::parseFile (const juce::File& file, InvalidText invalidText)
{
    juce::MemoryBlock bytes;
    if (! readRegularFile (file, maxDocumentBytes, bytes))
        return nullptr;
    if (invalidText == InvalidText::replace && ! isValidUtf8 (bytes.getData(), bytes.getSize()))
    {
        std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
        UnicodeText::replaceInvalidUtf8 (text);
        return parse (text.data(), text.size());
    }
    return parse (bytes);
}

std::unique_ptr<juce::XmlElement> UntrustedXml::parseStream (juce::InputStream& stream)
{
    juce::MemoryBlock bytes;
    // One byte more than allowed tells a stream that is too long from one that fits exactly.
    stream.readIntoMemoryBlock (bytes, (ssize_t) maxDocumentBytes + 1);
    if (bytes.getSize() > maxDocumentBytes)
        return nullptr;
    return parse (bytes);
}

std::unique_ptr<juce::XmlElement> UntrustedXml::parseStateChunk (const void* data, size_t size)
{
    constexpr std::uint32_t magic = 0x21324356;  // "VC2!" read as a little-endian number
    if (data == nullptr || size <= 8)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if ((std::uint32_t) juce::ByteOrder::littleEndianInt (bytes) != magic)
        return nullptr;

    // The length is read as a signed number, as JUCE reads it: a "negative" one means nothing.
    const auto length = (std::int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return nullptr;

    size_t textSize = std::min (size - 8, (size_t) length);
    if (const void* zero = std::memchr (bytes + 8, 0, textSize))
        textSize = (size_t) (static_cast<const char*> (zero) - (bytes + 8));
    return parse (bytes + 8, textSize);
}
