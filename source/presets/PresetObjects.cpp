/*
 * Builds the presets and directories that the preset browser lists, and supplies the upper-casing
 * and ordering those lists use. A preset enters its directory's pointer list while it is
 * constructed and leaves it in its destructor, so a directory must outlive the presets that point
 * to it. One letter table serves two paths: one makes an upper-cased string, the other compares
 * UTF-8 text with a name already upper-cased. The two ordering functions go through their keys in
 * turn, and the first difference decides.
 */
#include "presets/PresetObjects.h"

#include "platform/UnicodeText.h"

#include <algorithm>
#include <cstring>
#include <string>

PresetObject::PresetObject (juce::String objectName)
    : name (std::move (objectName))
{
}

Preset::Preset (juce::String presetName, PresetDirectory* owner, std::vector<juce::String> names,
                std::vector<juce::String> presetCategories)
    : PresetObject (std::move (presetName)),
      directory (owner),
      categories (std::move (presetCategories))
{
    // One string for every preset: thousands of user presets are listed by every instance.
    static const juce::String all ("ALL");
    directoryNames.reserve (names.size() + 1);
    directoryNames.push_back (all);
    for (auto& n : names)
        directoryNames.push_back (std::move (n));

    if (directory != nullptr)
        directory->presets.push_back (this);
}

Preset::Preset (juce::String presetFile, juce::String presetName, PresetDirectory* owner,
                std::vector<juce::String> names, std::vector<juce::String> presetCategories)
    : Preset (std::move (presetName), owner, std::move (names), std::move (presetCategories))
{
    // The delegated constructor has finished by now, so the preset is already in the directory's
    // list before its kind and file are set.
    kind = PresetKind::PackFile;
    file = std::move (presetFile);
}

Preset::~Preset()
{
    if (directory != nullptr)
    {
        auto& list = directory->presets;
        // Removal by address keeps the order of the remaining presets. It shifts the vector's
        // elements, so a loop over directory->presets must not delete presets as it goes.
        list.erase (std::remove (list.begin(), list.end(), this), list.end());
    }
}

Preset* Preset::createUserPreset (juce::String presetFile, juce::String presetName,
                                  PresetDirectory* userDirectory,
                                  std::vector<juce::String> presetCategories)
{
    static const juce::String user ("USER");
    auto* preset = new Preset (std::move (presetFile), std::move (presetName), userDirectory,
                               { user }, std::move (presetCategories));
    // The constructor used above leaves the kind at PackFile, so it is replaced here. The caller
    // owns the returned preset; the directory only points to it.
    preset->kind = PresetKind::User;
    return preset;
}

void Preset::setFavourite (bool on)
{
    favourite = on;
    if (on)
        directoryNames.push_back ("FAVOURITES");
    else
        directoryNames.erase (std::remove (directoryNames.begin(), directoryNames.end(),
                                           juce::String ("FAVOURITES")),
                              directoryNames.end());
}

PresetDirectory::PresetDirectory (int kind, juce::String directoryName)
    : PresetObject (std::move (directoryName))
{
    objectType = 1;
    info.kind = kind;
    if (kind == DirectoryKind::All)
        name = "ALL";
    else if (kind == DirectoryKind::User)
        name = "USER";
    else if (kind == DirectoryKind::Favourites)
        name = "FAVOURITES";
}

juce::Image PresetDirectory::getImage()
{
    // An invalid result is not remembered: if imageSource yields no picture, the next call runs it
    // again.
    if (! image.isValid() && imageSource)
        image = imageSource();
    return image;
}

PresetDirectory::PresetDirectory (juce::String folderPath)
    : PresetObject (juce::File::isAbsolutePath (folderPath) ? juce::File (folderPath).getFileName()
                                                            : folderPath)
{
    objectType = 1;
    info.kind = DirectoryKind::Pack;
    // The base was given the last path component, so the folder "/packs/Warm Keys" is listed as
    // "WARM KEYS". The path is moved only after this, because the base initializer still reads it.
    name = upperCaseName (name);
    file = std::move (folderPath);
}

namespace
{
// One code point in, one code point out: upperCaseName sizes its buffer on that, so a letter whose
// capital form is several letters cannot be expanded here.
juce::juce_wchar upperCaseLetter (juce::juce_wchar c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    if (c >= 0xe0 && c <= 0xfe && c != 0xf7)
        return c - 0x20;
    if (c == 0xff)
        return 0x178;
    if (c == 0x131)
        return 'I';
    if (c >= 0x100 && c <= 0x17f)
    {
        // Pairs of capital and small letter; in two runs the small letter is the even one.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e))
            return c % 2 == 0 ? c - 1 : c;
        // Without this the odd-even rule below would turn 0x149 into 0x148, a different letter.
        if (c == 0x138 || c == 0x149 || c == 0x17f)
            return c;
        return c % 2 == 1 ? c - 1 : c;
    }
    // Final sigma shares the capital of the ordinary one; subtracting 0x20 from it would give
    // 0x3a2, which is no letter.
    if (c >= 0x3b1 && c <= 0x3c9)
        return c == 0x3c2 ? 0x3a3 : c - 0x20;
    if (c == 0x3ac)
        return 0x386;
    if (c >= 0x3ad && c <= 0x3af)
        return c - 0x25;
    if (c == 0x3cc)
        return 0x38c;
    if (c == 0x3cd || c == 0x3ce)
        return c - 0x3f;
    if (c >= 0x430 && c <= 0x44f)
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45f)
        return c - 0x50;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48a && c <= 0x4bf) || (c >= 0x1e00 && c <= 0x1e95) || (c >= 0x1ea0 && c <= 0x1eff))
        return c % 2 == 1 ? c - 1 : c;
    return juce::CharacterFunctions::toUpperCase (c);
}
} // namespace

juce::String upperCaseName (const juce::String& typedName)
{
    // Nearly every name is ASCII (already composed): upper-cased byte by byte, no letter decoded.
    const auto* raw = typedName.toRawUTF8();
    const auto size = std::strlen (raw);
    if (std::all_of (raw, raw + size, [] (char byte) { return (unsigned char) byte < 0x80; }))
    {
        std::string upper (raw, size);
        for (auto& byte : upper)
            if (byte >= 'a' && byte <= 'z')
                byte = (char) (byte - 0x20);
        return juce::String (juce::CharPointer_UTF8 (upper.c_str()), size);
    }

    // Composed first: "u" with a combining diaeresis and "ü" are the same name.
    const auto name = UnicodeText::composed (typedName);
    // Letters collected first and made into a string once: a string per letter cost more than
    // the rest of a lookup in a folder of thousands of presets.
    juce::HeapBlock<juce::juce_wchar> letters ((size_t) name.length() + 1);
    size_t count = 0;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        letters[count++] = upperCaseLetter (*p);
    // The String constructor reads up to a zero and the HeapBlock is not cleared, hence the extra
    // slot in its size.
    letters[count] = 0;
    return juce::String (juce::CharPointer_UTF32 (letters.get()));
}

bool hasUpperCaseName (const char* utf8, const juce::String& upperName)
{
    // Letters from U+0300 on may need composing, and broken bytes read as U+FFFD: such a name is
    // compared as the list shows it.
    const auto size = std::strlen (utf8);
    const auto* bytes = reinterpret_cast<const unsigned char*> (utf8);
    for (size_t i = 0; i < size;)
    {
        const auto length = UnicodeText::sequenceLength (bytes + i, size - i);
        // 0xcc is the first UTF-8 byte of U+0300, so Greek and Cyrillic names take this slower
        // route, while "é" (0xc3 0xa9) stays on the fast one.
        if (length == 0 || bytes[i] >= 0xcc)
            return upperCaseName (UnicodeText::decodeUtf8 (utf8, size)) == upperName;
        i += length;
    }

    juce::CharPointer_UTF8 p (utf8);
    auto wanted = upperName.getCharPointer();
    for (;; ++p, ++wanted)
    {
        // Both texts must end together: "pad" runs out before "PADS" does, so they do not match.
        if (p.isEmpty() || wanted.isEmpty())
            return p.isEmpty() && wanted.isEmpty();
        if (upperCaseLetter (*p) != *wanted)
            return false;
    }
}

bool presetLess (const Preset* a, const Preset* b)
{
    const bool aDefault = a->kind == PresetKind::Default;
    const bool bDefault = b->kind == PresetKind::Default;
    if (aDefault != bDefault)
        return aDefault;
    if (const int byName = UnicodeText::compareCodePoints (a->name, b->name); byName != 0)
        return byName < 0;
    // Presets of the same name (a user preset saved under a factory name) keep one fixed order,
    // whatever order the list was built in.
    if (a->kind != b->kind)
        return a->kind < b->kind;
    // A preset without a directory counts as having an empty directory name, and so sorts before
    // those in a named one.
    const juce::String aDirectory = a->directory != nullptr ? a->directory->name : juce::String();
    const juce::String bDirectory = b->directory != nullptr ? b->directory->name : juce::String();
    if (const int byDirectory = aDirectory.compare (bDirectory); byDirectory != 0)
        return byDirectory < 0;
    if (const int byFile = a->file.compare (b->file); byFile != 0)
        return byFile < 0;
    // The last key. Presets equal in all of them give false both ways round, as a comparison used
    // for sorting must.
    return a->archiveIndex < b->archiveIndex;
}

bool directoryLess (const PresetDirectory* a, const PresetDirectory* b)
{
    // The numeric values of DirectoryKind are the sort order, so renumbering them reorders the
    // list.
    if (a->info.kind != b->info.kind)
        return a->info.kind < b->info.kind;
    return a->name.compare (b->name) < 0;
}
