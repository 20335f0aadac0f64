#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// The one way XML the plug-in did not just write itself is read: state chunks a host hands back,
// preset files from the user's folders, the embedded factory pack. Every function here returns
// the document's root element, or nullptr when the bytes are refused; none of them ever reads a
// file or URL the document names, loops on malformed text or reads past the bytes given.
//
// A document is refused when it
//   - is larger than maxDocumentBytes, or is not valid UTF-8 (checked before parsing; a
//     document's own encoding declaration is ignored, as the plug-in only ever writes UTF-8);
//   - is not well-formed XML (text after the root element included);
//   - declares an entity, or uses one that is not one of XML's own five (so no external file
//     and no expansion bomb can be reached through it);
//   - nests elements deeper than maxDepth, or gives one element more than maxAttributes.
//
// The tree built matches what JUCE's own parser builds for the documents the plug-in writes:
// a run of character data between two tags becomes one text element, unless it is white space
// only; comments and processing instructions inside it are dropped; a CDATA section is a text
// element of its own.
namespace UntrustedXml
{
// Far above any state chunk or preset file the plug-in writes (a few kilobytes).
constexpr size_t maxDocumentBytes = 1 << 20;
constexpr int maxDepth = 32;
constexpr int maxAttributes = 256;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence.
bool isValidUtf8 (const void* data, size_t size) noexcept;

std::unique_ptr<juce::XmlElement> parse (const void* data, size_t size);
std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& bytes);

// What a document that is not valid UTF-8 gets.
enum class InvalidText
{
    refuse,   // no root: the whole document is refused
    replace   // each byte that is not part of a well-formed sequence is read as U+FFFD
};

// Reads the file only when it is a regular file (never a device, pipe or socket, even through
// a link) of at most maxDocumentBytes. Preset files are read with InvalidText::replace: one
// broken byte in a category or a name must not cost the user the whole preset.
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, InvalidText invalidText = InvalidText::refuse);

// Reads at most maxDocumentBytes from the stream; a longer stream is refused.
std::unique_ptr<juce::XmlElement> parseStream (juce::InputStream& stream);

// A plug-in state chunk in the format juce::AudioProcessor::copyXmlToBinary writes: "VC2!", the
// text's length as a little-endian 32-bit number, the text, a terminating zero. The text ends at
// the length given, at the end of the data or at the first zero byte, whichever comes first,
// as with juce::AudioProcessor::getXmlFromBinary.
std::unique_ptr<juce::XmlElement> parseStateChunk (const void* data, size_t size);

// Why readRegularFile refused a file; error is the system's error number where one applies.
struct ReadRefusal
{
    enum Kind
    {
        none,
        missing,     // nothing at the path
        notRegular,  // a folder, pipe, device or socket
        tooLarge,    // more than the bytes allowed
        unreadable   // the system refused to open or read it (error says why)
    };
    Kind kind = none;
    int error = 0;
};

// Reads a regular file of at most maxBytes whole into bytes; false otherwise, with the reason
// in refusal when one is given. Used for every file the plug-in reads whole, so that a link to
// a device, a named pipe or a huge file cannot block or exhaust it.
bool readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes, ReadRefusal* refusal = nullptr);
} // namespace UntrustedXml
