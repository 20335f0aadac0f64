#include "ui/framework/look/DesignFont.h"

#include "UIResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/framework/look/FallbackTypefaces.h"
#include "ui/framework/look/FreeTypeGlyphs.h"

#include <cmath>

EmbeddedFontFile oswaldLightData() noexcept
{
    return { UIResources::Oswald_300Light_ttf, static_cast<std::size_t> (UIResources::Oswald_300Light_ttfSize) };
}

EmbeddedFontFile oswaldBoldData() noexcept
{
    return { UIResources::Oswald_700Bold_ttf, static_cast<std::size_t> (UIResources::Oswald_700Bold_ttfSize) };
}

namespace
{
// A typeface read straight from an embedded font file with a FreeType library of its own.
//
// JUCE's juce::Typeface::createSystemTypefaceFor (data, size) goes through its list of system
// typefaces, and building that list opens every font file of the system (a few hundred
// milliseconds on the first editor open). The editor never needs a system font, so its
// typefaces never touch that list. Glyphs are converted to paths on first use, as JUCE does.
//
// A character the font lacks comes from a system typeface that has it, found through fontconfig
// (FallbackTypefaces): CustomTypeface would otherwise ask JUCE's fallback font for it, whose
// lookup builds JUCE's list of every system font.
//
// One typeface serves every editor of the process. Glyphs are added on first use, so every
// operation that may add one holds a lock: text drawn or measured off the message thread (an
// editor painted into an image elsewhere) never meets a glyph being added.
class EmbeddedTypeface final : public juce::CustomTypeface
{
public:
    explicit EmbeddedTypeface (EmbeddedFontFile file)
    {
        if (FT_Init_FreeType (&library) != 0)
        {
            library = nullptr;
            return;
        }
        if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (file.data), static_cast<FT_Long> (file.size), 0, &face) != 0)
        {
            face = nullptr;
            return;
        }
        if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
            FT_Set_Charmap (face, face->charmaps[0]);

        const auto span = static_cast<float> (face->ascender - face->descender);
        scale = span > 0.0f ? 1.0f / span : 0.0f;
        setCharacteristics (juce::String (juce::CharPointer_UTF8 (face->family_name)),
                            juce::String (juce::CharPointer_UTF8 (face->style_name)),
                            static_cast<float> (face->ascender) * scale, L' ');
    }

    ~EmbeddedTypeface() override
    {
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    float getStringWidth (const juce::String& text) override
    {
        const juce::ScopedLock lock (glyphLock);
        return CustomTypeface::getStringWidth (text);
    }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphNumbers, juce::Array<float>& xOffsets) override
    {
        const juce::ScopedLock lock (glyphLock);
        CustomTypeface::getGlyphPositions (text, glyphNumbers, xOffsets);
    }

    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override
    {
        const juce::ScopedLock lock (glyphLock);
        return CustomTypeface::getOutlineForGlyph (glyphNumber, path);
    }

    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override
    {
        const juce::ScopedLock lock (glyphLock);
        return CustomTypeface::getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
    }

    // Whether the font has a glyph of its own for the character (not the missing-glyph shape).
    bool hasCharacter (juce::juce_wchar character)
    {
        const juce::ScopedLock lock (glyphLock);
        return face != nullptr && FT_Get_Char_Index (face, static_cast<FT_ULong> (character)) != 0;
    }

    bool loadGlyphIfPossible (juce::juce_wchar character) override
    {
        if (face == nullptr)
            return false;

        // Index 0 is the font's missing-glyph shape: a letter the font lacks comes from a system
        // typeface that has it, at the same em size, and only when none has it is the shape shown.
        const auto glyphIndex = FT_Get_Char_Index (face, static_cast<FT_ULong> (character));
        juce::Path shape;
        float advance = 0.0f;
        const float emSize = static_cast<float> (face->units_per_EM) * scale;
        const bool control = character < 0x20 || (character >= 0x7f && character < 0xa0);
        if (glyphIndex != 0 || control || ! FallbackTypefaces::loadGlyph (character, emSize, shape, advance))
            loadFreeTypeGlyph (face, glyphIndex, scale, shape, advance);
        addGlyph (character, shape, advance);

        if (glyphIndex != 0 && FT_HAS_KERNING (face))
            addKerningWithEveryCharacter (character, glyphIndex);
        return true;
    }

private:
    void addKerningWithEveryCharacter (juce::juce_wchar character, FT_UInt glyphIndex)
    {
        FT_UInt rightIndex = 0;
        auto rightCode = FT_Get_First_Char (face, &rightIndex);
        while (rightIndex != 0)
        {
            FT_Vector kerning;
            if (FT_Get_Kerning (face, glyphIndex, rightIndex, FT_KERNING_UNSCALED, &kerning) == 0 && kerning.x != 0)
                addKerningPair (character, static_cast<juce::juce_wchar> (rightCode), static_cast<float> (kerning.x) * scale);
            rightCode = FT_Get_Next_Char (face, rightCode, &rightIndex);
        }
    }

    juce::CriticalSection glyphLock;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    float scale = 0.0f;
};

// One typeface per embedded file for the whole process, made on first use. Copies of the fonts
// share it; it lives until the module is unloaded (or longer, while a font still holds it).
juce::Typeface::Ptr embeddedTypeface (EmbeddedFontFile file)
{
    if (file.data == oswaldLightData().data)
    {
        static const juce::Typeface::Ptr light { new EmbeddedTypeface (file) };
        return light;
    }
    if (file.data == oswaldBoldData().data)
    {
        static const juce::Typeface::Ptr bold { new EmbeddedTypeface (file) };
        return bold;
    }
    return new EmbeddedTypeface (file);
}

// max(1, x) in double precision; a value that is not a number gives 1.
float atLeastOne (float x) noexcept
{
    return static_cast<float> (std::fmax (1.0, static_cast<double> (x)));
}
} // namespace

juce::Font makeEmbeddedFont (EmbeddedFontFile file)
{
    return juce::Font (embeddedTypeface (file));
}

bool embeddedTypefaceCanShow (const juce::String& text)
{
    auto typeface = embeddedTypeface (oswaldLightData());
    auto* embedded = dynamic_cast<EmbeddedTypeface*> (typeface.get());
    if (embedded == nullptr)
        return false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p != ' ' && ! embedded->hasCharacter (*p))
            return false;
    return true;
}

void useEmbeddedTypefaceByDefault()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (embeddedTypeface (oswaldLightData()));
}

juce::Font getDesignFont (const DesignMetrics& metrics)
{
    static const juce::Font designFont = makeEmbeddedFont (oswaldLightData());
    auto font = designFont;
    font.setHeight (metrics.scaled (metrics.fontUnit));
    return font;
}
float getLineThickness (const DesignMetrics& metrics) noexcept
{
    return atLeastOne (metrics.scaled (metrics.lineUnit));
}

float getHalfLineThickness (const DesignMetrics& metrics) noexcept
{
    return 0.5f * getLineThickness (metrics);
}

float getDoubleMargin (const DesignMetrics& metrics) noexcept
{
    return 2.0f * atLeastOne (metrics.scaled (metrics.marginUnit));
}

juce::Font getDesignFont() { return getDesignFont (DesignMetrics::current()); }
float getLineThickness() noexcept { return getLineThickness (DesignMetrics::current()); }
float getHalfLineThickness() noexcept { return getHalfLineThickness (DesignMetrics::current()); }
float getDoubleMargin() noexcept { return getDoubleMargin (DesignMetrics::current()); }
