#include "LookTestSupport.h"

#include "ui/framework/look/SliderLookAndFeel.h"

using namespace looktest;

namespace
{
// Counts the rectangle-list fills (Graphics::drawRect's) painted through it.
struct CountingRenderer : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
    void fillRectList (const juce::RectangleList<float>& list) override
    {
        ++rectangleListFills;
        juce::LowLevelGraphicsSoftwareRenderer::fillRectList (list);
    }
    int rectangleListFills = 0;
};

int pixelsThatDiffer (const juce::Image& a, const juce::Image& b)
{
    int differ = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differ += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return differ;
}
// The most any channel of any pixel differs between two pictures of one size.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            for (const int d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(), p.getAlpha() - q.getAlpha() })
                largest = std::max (largest, std::abs (d));
        }
    return largest;
}
} // namespace

// The outline of a linear slider is filled as one shape the size of the control, however little
// is repainted: a repaint of part of a modulated upright slider (as its moving mark asks for)
// fills it only when the repainted area reaches one of its sides, only the part of each side in
// that area, and gives the pixels a whole paint gives there.
TEST (SliderOutlineRepaint, APartialRepaintMatchesAWholePaintAndFillsTheOutlineOnlyWhereItIs)
{
    for (const float height : editorHeights)
    {
        SCOPED_TRACE (height);
        EditorStandIn editor (height);
        SliderLookAndFeel laf;
        laf.modulated = true;
        laf.modulationValue = 0.8f;
        juce::Slider slider;
        slider.setLookAndFeel (&laf);
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.3);
        editor.setSize (60, 200);
        slider.setBounds (0, 0, 60, 200);
        editor.addAndMakeVisible (slider);
        const auto whole = render (editor);

        const struct
        {
            const char* what;
            juce::Rectangle<int> area;
            bool fillsOutline;
        } cases[] { { "the mark's strip, inside", { 25, 50, 10, 60 }, false },
                    { "a square near the top corner, inside", { 6, 6, 20, 20 }, false },
                    { "a span that reaches the top", { 25, 0, 10, 30 }, true },
                    { "a span that reaches a side", { 0, 80, 12, 20 }, true },
                    { "a span that reaches the bottom", { 25, 185, 10, 15 }, true } };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            auto repainted = whole.createCopy();
            CountingRenderer renderer (repainted);
            {
                juce::Graphics g (renderer);
                g.reduceClipRegion (c.area);
                g.fillAll (juce::Colour (Palette::background));
                editor.paintEntireComponent (g, true);
            }
            // Where the outline is left out the repaint must give exactly a whole paint's pixels.
            // Where it is filled (cut to the repainted area), JUCE's clipped fills may give a
            // smoothed edge pixel a step or two apart, as they did with the whole outline; an
            // outline missing or drawn twice would be far more.
            if (! c.fillsOutline)
            {
                EXPECT_EQ (pixelsThatDiffer (whole, repainted), 0);
            }
            EXPECT_LE (largestDifference (whole, repainted), 2);
            EXPECT_EQ (renderer.rectangleListFills, c.fillsOutline ? 1 : 0);
        }
        slider.setLookAndFeel (nullptr);
    }
}
