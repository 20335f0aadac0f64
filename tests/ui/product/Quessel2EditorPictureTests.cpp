#include "EveryModulatorOn.h"
#include "Quessel2EditorTestSupport.h"
#include "../framework/EditorTestSupport.h"

namespace P = Quessel2ParameterIndex;

class Quessel2EditorPictures : public Quessel2EditorTest
{
protected:
    // The resize corner lies over the bottom-right corner of the page: what the page draws there
    // must be only the section's frame and wash, so that the corner hides no meter and no control.
    void expectNothingUnderTheResizeCorner (const juce::String& where)
    {
        juce::Component* corner = nullptr;
        for (auto* child : editor->getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                corner = child;
        ASSERT_NE (corner, nullptr) << where;
        ASSERT_TRUE (corner->isVisible()) << where;
        const auto area = corner->getBounds();
        corner->setVisible (false);
        const auto under = editor->createComponentSnapshot (area, true, 1.0f);
        corner->setVisible (true);

        // Beneath, only the editor's background, a section's frame (the background too) and the
        // wash of the section under the corner, the same colour along each row.
        const Section* section = nullptr;
        for (const auto& entry : editor->design->pages[(std::size_t) processor->currentPageIndex]->entries)
            if (entry.section != nullptr && editor->getLocalArea (entry.section, entry.section->getLocalBounds()).contains (area.getCentre()))
                section = entry.section;
        ASSERT_NE (section, nullptr) << where;
        const auto sectionArea = editor->getLocalArea (section, section->getLocalBounds());
        const juce::Colour background (Palette::background), colour (section->colour);
        const auto near = [] (juce::Colour pixel, float r, float g, float b)
        { return std::abs ((float) pixel.getRed() - r) <= 4.0f && std::abs ((float) pixel.getGreen() - g) <= 4.0f && std::abs ((float) pixel.getBlue() - b) <= 4.0f; };
        int drawn = 0;
        for (int y = 0; y < under.getHeight(); ++y)
        {
            const float bottom = (float) std::max (0, sectionArea.getHeight() - 2);
            const float alpha = 54.0f + (3.0f - 54.0f) * ((float) (area.getY() + y - sectionArea.getY()) - 1.0f) / (bottom - 1.0f);
            const auto mix = [alpha] (juce::uint8 bg, juce::uint8 c) { return (float) bg + ((float) c - (float) bg) * alpha / 255.0f; };
            for (int x = 0; x < under.getWidth(); ++x)
            {
                const auto pixel = under.getPixelAt (x, y);
                if (! near (pixel, background.getRed(), background.getGreen(), background.getBlue())
                    && ! near (pixel, mix (background.getRed(), colour.getRed()), mix (background.getGreen(), colour.getGreen()),
                               mix (background.getBlue(), colour.getBlue())))
                    ++drawn;
            }
        }
        EXPECT_EQ (drawn, 0) << where << ": something is drawn under the resize corner at " << area.toString();
    }

    // Every modulator running and a few controls off their defaults, so that the pictures show
    // live values.
    void everyModulatorOn()
    {
        turnEveryModulatorOn ([this] (int index, float value) { setPlain (index, value); },
                              [this] (int index) { return std::pair { parameterAt (index)->minimum, parameterAt (index)->maximum }; });
    }
};

// Each page at the smallest, the design and the largest size, with audio running: written under
// the build folder for a person to look at.
TEST_F (Quessel2EditorPictures, EveryPageAtThreeSizes)
{
    everyModulatorOn();
    for (const auto& [width, height] : { std::pair { 800, 400 }, std::pair { 1000, 500 }, std::pair { 1500, 750 } })
    {
        open (width, height);
        ASSERT_EQ (editor->getWidth(), width);
        for (int page = 0; page < 4; ++page)
        {
            editor->pageSelected (page);
            for (int t = 0; t < 8; ++t)
            {
                runBlocks (4);
                tick();
            }
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            ASSERT_EQ (image.getWidth(), width);
            const juce::String name = juce::String (editor->design->pages[(std::size_t) page]->name).toLowerCase() + "-"
                                      + juce::String (width) + "x" + juce::String (height);
            writeProductPicture (image, name);
            expectSectionsDrawn (image, *editor, *editor->design->pages[(std::size_t) page], name);
            expectNothingUnderTheResizeCorner (name);
        }
        editor.reset();
    }
}
