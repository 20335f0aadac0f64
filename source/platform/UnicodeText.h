#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

// Text as users and other systems hand it to the plug-in: file names in any byte form, names in
// composed or decomposed Unicode (files copied from macOS arrive decomposed).
namespace UnicodeText
{
// The length of the well-formed UTF-8 sequence starting at bytes[0] (1 to 4), or 0 when the
// bytes there start none: strict UTF-8, no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequence.
size_t sequenceLength (const unsigned char* bytes, size_t available) noexcept;

// The text of UTF-8 bytes, each byte that is not part of a well-formed sequence read as U+FFFD,
// so that a name with broken bytes still shows every readable letter.
juce::String decodeUtf8 (const char* bytes, size_t size);

// The bytes with each byte that is not part of a well-formed sequence replaced by U+FFFD's
// UTF-8 form; false when there was nothing to replace (bytes then stay as they are).
bool replaceInvalidUtf8 (std::string& bytes);

// The text in Unicode's composed form (NFC): "u" followed by a combining diaeresis becomes
// "ü". Text in that form already comes back unchanged (and at once for text below U+0300).
juce::String composed (const juce::String& text);

// Whether juce::String can hold these bytes as they are and hand them back unchanged: JUCE's
// own decoding reads some malformed sequences (overlong forms, a sequence that decodes to zero)
// as shorter than they are, and then sizes its copies wrongly.
bool juceStringCanHold (const char* bytes) noexcept;

// juce::String::compare's order (code point by code point; -1, 0 or 1), found from the bytes
// where the texts first differ when both bytes there are ASCII, as they are in nearly every
// comparison of preset names and paths; else by juce::String::compare itself.
int compareCodePoints (const juce::String& a, const juce::String& b) noexcept;
} // namespace UnicodeText
