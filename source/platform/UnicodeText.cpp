#include "platform/UnicodeText.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr juce::juce_wchar replacementCharacter = 0xfffd;
constexpr const char* replacementBytes = "\xef\xbf\xbd";

// The first code point at which a text may not be in composed form: everything below is.
constexpr juce::juce_wchar firstComposable = 0x300;
} // namespace

size_t UnicodeText::sequenceLength (const unsigned char* bytes, size_t available) noexcept
{
    if (available == 0)
        return 0;
    const std::uint8_t lead = bytes[0];
    if (lead < 0x80)
        return 1;

    size_t length = 0;
    std::uint32_t lowest = 0, code = 0;
    if ((lead & 0xe0) == 0xc0)      { length = 2; lowest = 0x80;    code = lead & 0x1fu; }
    else if ((lead & 0xf0) == 0xe0) { length = 3; lowest = 0x800;   code = lead & 0x0fu; }
    else if ((lead & 0xf8) == 0xf0) { length = 4; lowest = 0x10000; code = lead & 0x07u; }
    else
        return 0;

    if (available < length)
        return 0;
    for (size_t k = 1; k < length; ++k)
    {
        const std::uint8_t next = bytes[k];
        if ((next & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3fu);
    }
    if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

juce::String UnicodeText::decodeUtf8 (const char* bytes, size_t size)
{
    const auto* data = reinterpret_cast<const unsigned char*> (bytes);
    // Nearly every preset name is ASCII: taken as it is, without decoding thousands of them.
    if (std::all_of (data, data + size, [] (unsigned char byte) { return byte < 0x80; }))
        return juce::String (juce::CharPointer_UTF8 (bytes), size);
    juce::HeapBlock<juce::juce_wchar> letters (size + 1);
    size_t count = 0;
    for (size_t i = 0; i < size;)
    {
        const auto length = sequenceLength (data + i, size - i);
        if (length == 0)
        {
            letters[count++] = replacementCharacter;
            ++i;
            continue;
        }
        juce::CharPointer_UTF8 sequence (bytes + i);
        letters[count++] = sequence.getAndAdvance();
        i += length;
    }
    letters[count] = 0;
    return juce::String (juce::CharPointer_UTF32 (letters.get()));
}

bool UnicodeText::replaceInvalidUtf8 (std::string& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*> (bytes.data());
    size_t i = 0;
    while (i < bytes.size())
    {
        const auto length = sequenceLength (data + i, bytes.size() - i);
        if (length == 0)
            break;
        i += length;
    }
    if (i == bytes.size())
        return false;

    std::string repaired (bytes, 0, i);
    repaired.reserve (bytes.size() + 16);
    while (i < bytes.size())
    {
        const auto length = sequenceLength (data + i, bytes.size() - i);
        if (length == 0)
        {
            repaired += replacementBytes;
            ++i;
            continue;
        }
        repaired.append (bytes, i, length);
        i += length;
    }
    bytes = std::move (repaired);
    return true;
}

juce::String UnicodeText::composed (const juce::String& text)
{
    bool simple = true;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= firstComposable)
        {
            simple = false;
            break;
        }
    if (simple)
        return text;

    const auto* utf8 = reinterpret_cast<const utf8proc_uint8_t*> (text.toRawUTF8());
    utf8proc_uint8_t* result = nullptr;
    const auto length = utf8proc_map (utf8, (utf8proc_ssize_t) text.getNumBytesAsUTF8(), &result,
                                      (utf8proc_option_t) (UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    // Text utf8proc refuses (a lone surrogate a user somehow typed) stays as it is.
    if (length < 0 || result == nullptr)
        return text;
    auto composedText = juce::String::fromUTF8 (reinterpret_cast<const char*> (result), (int) length);
    std::free (result);
    return composedText;
}

bool UnicodeText::juceStringCanHold (const char* bytes) noexcept
{
    // Walks the bytes as juce::CharPointer_UTF8 does: getAndAdvance stops a sequence at the first
    // byte that does not continue it, operator++ skips as many bytes as the lead byte announces.
    const auto* data = reinterpret_cast<const unsigned char*> (bytes);
    for (size_t i = 0; data[i] != 0;)
    {
        const std::uint32_t lead = data[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        std::uint32_t mask = 0x7f, bit = 0x40;
        size_t announced = 0;
        while ((lead & bit) != 0 && bit > 0x8)
        {
            mask >>= 1;
            ++announced;
            bit >>= 1;
        }
        std::uint32_t code = lead & mask;
        size_t taken = 0;
        while (taken < announced && (data[i + 1 + taken] & 0xc0) == 0x80)
        {
            code = (code << 6) | (data[i + 1 + taken] & 0x3fu);
            ++taken;
        }
        for (size_t k = 1; k <= announced; ++k)
            if (data[i + k] == 0)
                return false;  // operator++ would step past the end
        const size_t needed = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (code == 0 || needed < 1 + taken)
            return false;
        i += 1 + taken;
    }
    return true;
}

int UnicodeText::compareCodePoints (const juce::String& a, const juce::String& b) noexcept
{
    const auto* x = reinterpret_cast<const unsigned char*> (a.getCharPointer().getAddress());
    const auto* y = reinterpret_cast<const unsigned char*> (b.getCharPointer().getAddress());
    while (*x == *y && *x != 0)
    {
        ++x;
        ++y;
    }
    if (*x == *y)
        return 0;
    // An ASCII byte (or the end) is never part of a longer sequence: JUCE has decoded the same
    // code points from the equal bytes before it, in both texts, and decodes this byte alone.
    if (*x < 0x80 && *y < 0x80)
        return *x < *y ? -1 : 1;
    const int order = a.compare (b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
