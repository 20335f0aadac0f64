/*
 * Finds for each character a system font face that can draw it, and hands out the scaled glyph or
 * the font's file. Both public functions go through one process-wide registry, whose mutex covers
 * the whole call, glyph loading included, because the FreeType library, the faces and the caches
 * are shared. The first character looked up triggers the single fontconfig search; faces are then
 * opened on demand and kept open until the registry is destroyed.
 */
#include "ui/framework/look/FallbackTypefaces.h"

#include "ui/framework/look/FreeTypeGlyphs.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace
{
class Registry
{
public:
    static Registry& instance()
    {
        static Registry registry;
        return registry;
    }

    bool loadGlyph (juce::juce_wchar character, float emSize, juce::Path& shape, float& advance)
    {
        const std::lock_guard<std::mutex> hold (lock);
        const auto* face = faceFor (character);
        if (face == nullptr)
            return false;
        const auto glyphIndex = FT_Get_Char_Index (face->face, static_cast<FT_ULong> (character));
        // The quotient turns font units into em units: with emSize 1 and 1000 units per em, an
        // advance of 500 becomes 0.5. It cannot divide by zero, because open() rejects faces with
        // 0 units per em.
        return loadFreeTypeGlyph (face->face, glyphIndex, emSize / static_cast<float> (face->face->units_per_EM), shape, advance);
    }

    juce::String fileFor (juce::juce_wchar character)
    {
        const std::lock_guard<std::mutex> hold (lock);
        const auto* face = faceFor (character);
        return face != nullptr ? face->file : juce::String();
    }

private:
    struct Face
    {
        juce::String file;
        int index = 0;
        FT_Face face = nullptr;
    };

    Registry() = default;

    ~Registry()
    {
        // The faces must go before their library: FT_Done_FreeType releases the faces it still
        // owns, and a later FT_Done_Face would then touch freed memory.
        for (auto& face : faces)
            FT_Done_Face (face->face);
        if (library != nullptr)
            FT_Done_FreeType (library);
        if (candidates != nullptr)
            FcFontSetDestroy (candidates);
    }

    // The system's typefaces in fontconfig's order of preference for a light "sans-serif",
    // found once.
    void findCandidates()
    {
        // Set before the steps that can fail, so a failed set-up is not tried again; the candidate
        // list then stays null and every character resolves to nullptr.
        searched = true;
        if (FT_Init_FreeType (&library) != 0)
        {
            library = nullptr;
            return;
        }
        if (FcInit() == FcFalse)
            return;
        // Light faces first where a family has them, the nearest to the embedded Oswald Light.
        FcPattern* pattern = FcNameParse (reinterpret_cast<const FcChar8*> ("sans-serif:weight=light"));
        if (pattern == nullptr)
            return;
        // FcFontSort expects a pattern that has been through both substitutions, so they have to
        // come first.
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);
        FcResult result = FcResultNoMatch;
        // Trimming is off (the first FcFalse), so fonts that add no new characters stay in the
        // list. They are needed as substitutes when an earlier font is rejected for its format or
        // cannot be opened.
        candidates = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy (pattern);
    }

    static bool drawsOutlines (FcPattern* font)
    {
        // These values stand when the font does not state the property, so a silent entry counts
        // as a plain outline font.
        FcBool outline = FcTrue, colour = FcFalse;
        FcPatternGetBool (font, FC_OUTLINE, 0, &outline);
        FcPatternGetBool (font, FC_COLOR, 0, &colour);
        return outline == FcTrue && colour == FcFalse;
    }

    // Returns the face for a file and index, opening it at most once while it is held. The index
    // matters because one font file can contain several faces. A face that fails the checks is
    // closed again and not remembered, so another character may try it anew.
    const Face* open (const juce::String& file, int index)
    {
        for (auto& face : faces)
            if (face->file == file && face->index == index)
                return face.get();
        FT_Face opened = nullptr;
        if (FT_New_Face (library, file.toRawUTF8(), index, &opened) != 0)
            return nullptr;
        if (! FT_IS_SCALABLE (opened) || opened->units_per_EM == 0 || FT_Select_Charmap (opened, FT_ENCODING_UNICODE) != 0)
        {
            FT_Done_Face (opened);
            return nullptr;
        }
        // Each Face lives in its own allocation, so the raw pointers kept in the character cache
        // stay valid when the vector grows.
        faces.push_back (std::make_unique<Face> (Face { file, index, opened }));
        return faces.back().get();
    }

    // The caller must hold the lock, as this reads and changes the cache, the face list and the
    // search state.
    const Face* faceFor (juce::juce_wchar character)
    {
        if (const auto known = chosen.find (character); known != chosen.end())
            return known->second;
        if (! searched)
            findCandidates();

        const Face* found = nullptr;
        for (int i = 0; candidates != nullptr && library != nullptr && i < candidates->nfont && found == nullptr; ++i)
        {
            FcPattern* font = candidates->fonts[i];
            FcCharSet* characters = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetCharSet (font, FC_CHARSET, 0, &characters) != FcResultMatch
                || FcCharSetHasChar (characters, static_cast<FcChar32> (character)) == FcFalse || ! drawsOutlines (font)
                || FcPatternGetString (font, FC_FILE, 0, &file) != FcResultMatch)
                continue;
            FcPatternGetInteger (font, FC_INDEX, 0, &index);
            const auto* face = open (juce::String::fromUTF8 (reinterpret_cast<const char*> (file)), index);
            // The charset only promises the character; the opened face must also map it in its
            // Unicode charmap, where index 0 means the missing glyph. Otherwise the search goes on
            // with the next font.
            if (face != nullptr && FT_Get_Char_Index (face->face, static_cast<FT_ULong> (character)) != 0)
                found = face;
        }
        // A miss is stored too, so an unavailable character does not walk the whole candidate list
        // on every request.
        chosen[character] = found;
        return found;
    }

    std::mutex lock;
    bool searched = false;
    FT_Library library = nullptr;
    FcFontSet* candidates = nullptr;
    std::vector<std::unique_ptr<Face>> faces;
    // nullptr: no typeface of the system has the character.
    std::unordered_map<juce::juce_wchar, const Face*> chosen;
};
} // namespace

bool FallbackTypefaces::loadGlyph (juce::juce_wchar character, float emSize, juce::Path& shape, float& advance)
{
    return Registry::instance().loadGlyph (character, emSize, shape, advance);
}

juce::String FallbackTypefaces::fileFor (juce::juce_wchar character)
{
    return Registry::instance().fileFor (character);
}
