/*
 * Checks a name's characters against the embedded typeface through FreeType. The library and face
 * open on the first call and are shared by later ones; if either fails to open, only spaces count
 * as showable.
 */
#include "ui/shell/NameGlyphs.h"

#include "ui/framework/look/DesignFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

namespace
{
// The typeface's own character map, read once: no other font is consulted.
class EmbeddedCharacterMap
{
public:
    EmbeddedCharacterMap()
    {
        const auto file = oswaldLightData();
        if (FT_Init_FreeType (&library) != 0)
        {
            library = nullptr;
            return;
        }
        // FreeType reads this memory in place, so the font data must outlive the face.
        if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (file.data), (FT_Long) file.size, 0, &face) != 0)
            face = nullptr;
    }

    ~EmbeddedCharacterMap()
    {
        // The face belongs to the library and must go first.
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    bool has (juce::juce_wchar character)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Index 0 is the missing glyph.
        return face != nullptr && FT_Get_Char_Index (face, (FT_ULong) character) != 0;
    }

private:
    std::mutex mutex;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};
} // namespace

bool embeddedTypefaceCanShow (const juce::String& text)
{
    static EmbeddedCharacterMap characters;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p != ' ' && ! characters.has (*p))
            return false;
    return true;
}
