#include "ModViewTestSupport.h"

#include "ui/views/ViewContainerBuilder.h"
#include "ui/views/GranulizerView.h"

#include <cmath>
#include <limits>

namespace
{
class GranulizerViewTest : public ViewUnderTest<ModViewTest, GranulizerViewContainer, 240, 160>
{
protected:
    std::unique_ptr<GranulizerViewContainer> makeContainer() override
    {
        return std::make_unique<GranulizerViewContainer> (mod->entryAt (ModIndex::Grains), "granulizer");
    }
};

Grain grainAt (float depth, float horizontal, float vertical, float progress, int colourIndex = 3)
{
    Grain g;
    g.depthPosition = depth;
    g.length = 4000.0f;
    g.horizontal = horizontal;
    g.vertical = vertical;
    g.progress = progress;
    g.colourIndex = colourIndex;
    g.thickness = 1.0f;
    return g;
}
} // namespace

TEST_F (GranulizerViewTest, ProjectionPlacesPointsInFrontOfTheEyeOnly)
{
    using GranulizerProjection::project;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float x, y, z;
        juce::Point<float> expected;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0f, { 50.0f, 50.0f } },  // straight ahead: the centre
        { 1.0f, 1.0f, 2.0f, { 75.0f, 25.0f } },  // right and up
        { -3.0f, -4.0f, 14.0f, { 50.0f * (1.0f - 3.0f / 14.0f), 50.0f * (1.0f + 4.0f / 14.0f) } },
        { 1.0f, 1.0f, 0.0f, { -1.0f, -1.0f } },  // at the eye
        { 1.0f, 1.0f, -2.0f, { -1.0f, -1.0f } }, // behind the eye: not mirrored into the picture
        { nan, 0.0f, 1.0f, { -1.0f, -1.0f } },
        { 0.0f, 0.0f, nan, { -1.0f, -1.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + " " + juce::String (c.y) + " " + juce::String (c.z));
        const auto p = project (c.x, c.y, c.z, 100.0f, 100.0f);
        EXPECT_NEAR (p.x, c.expected.x, 1e-3f);
        EXPECT_NEAR (p.y, c.expected.y, 1e-3f);
    }
}

TEST_F (GranulizerViewTest, EnvelopeAndDepthFade)
{
    using namespace GranulizerProjection;
    Grain g;
    g.length = 2000.0f;
    g.fadeShape = 0.0f; // fade width 0.5: a full raised cosine over the life
    struct Case
    {
        float progress, expected;
    };
    for (auto c : { Case { 0.0f, -1.0f }, Case { 0.25f, 0.0f }, Case { 0.5f, 1.0f }, Case { 0.75f, 0.0f }, Case { 1.0f, -1.0f } })
    {
        g.progress = c.progress;
        EXPECT_NEAR (envelope (g), c.expected, 1e-5f) << c.progress;
    }
    // A steeper fade (shape 1 at full length: width 1/22) is at its top well before the middle.
    g.fadeShape = 1.0f;
    g.progress = 0.1f;
    EXPECT_NEAR (envelope (g), 1.0f, 1e-6f);

    EXPECT_EQ (depthAlpha (0.1f), 255);
    EXPECT_EQ (depthAlpha (5.1f), 128);
    EXPECT_EQ (depthAlpha (10.1f), 0);
    EXPECT_EQ (depthAlpha (20.0f), 0);
    EXPECT_EQ (depthAlpha (-1.0f), 255);
}

TEST_F (GranulizerViewTest, GrainsAreDrawnWhereTheyAreProjectedAndOutOfRangeColoursStayInTheList)
{
    auto& grains = *view->grainsView;
    const int w = grains.getWidth();
    const int h = grains.getHeight();

    auto blank = renderComponent (grains, juce::Colours::black);
    EXPECT_EQ (blank.getPixelAt (w / 2, h / 2), juce::Colours::black) << "no grain: only the frame";
    EXPECT_GT (blank.getPixelAt (0, h / 2).getRed(), 200) << "the white frame";

    // A grain in the middle of its life from depth 1 to 1.2 at X = 0.2, level with the eye: on
    // screen from 0.583 to 0.6 of the width, at half the height.
    // Colour index 7 lies outside the four colours: it takes the last, blue.
    grains.grains = { grainAt (9000.0f, 2.0f, 0.45f, 0.5f, 7) };
    auto image = renderComponent (grains, juce::Colours::black);
    const int gx = (int) (0.59f * (float) w);
    const auto centre = image.getPixelAt (gx, h / 2);
    EXPECT_GT (centre.getBlue(), 150);
    EXPECT_LT (centre.getRed(), 60);

    // A negative index takes the first colour, red.
    grains.grains = { grainAt (9000.0f, 2.0f, 0.45f, 0.5f, -4) };
    image = renderComponent (grains, juce::Colours::black);
    EXPECT_GT (image.getPixelAt (gx, h / 2).getRed(), 150);

    // Beyond depth 10.1 a grain is fully transparent.
    grains.grains = { grainAt (100000.0f, 2.0f, 0.45f, 0.5f) };
    image = renderComponent (grains, juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (w / 2 + 1, h / 2), juce::Colours::black);

    // A reversed grain running through the eye is cut at the eye, not drawn mirrored.
    // Half-way through its life its end lies 0.2 behind the eye, where it is at its thickest.
    auto reversed = grainAt (-900.0f, 5.0f, 0.9f, 0.5f);
    reversed.reversed = true;
    grains.grains = { reversed };
    image = renderComponent (grains, juce::Colours::black);
    int drawn = 0;
    for (int py = 3; py < h - 3; ++py)
        for (int px = 3; px < w - 3; ++px)
            drawn += image.getPixelAt (px, py) != juce::Colours::black ? 1 : 0;
    EXPECT_EQ (drawn, 0) << "the part behind the eye would be mirrored into the picture";
}

TEST_F (GranulizerViewTest, GridIsBuiltOncePerSizeAndBothLayersShareTheContentArea)
{
    EXPECT_EQ (view->background->getBounds(), view->grainsView->getBounds());
    EXPECT_EQ (view->background->getY(), (int) (view->getTopMargin() + view->titleHeight));
    EXPECT_TRUE (view->background->gridPath.isEmpty());
    auto image = renderComponent (*view->background, juce::Colours::black);
    const auto built = view->background->gridPath.toString();
    EXPECT_FALSE (built.isEmpty());
    // The horizon line at depth 14 lies at 0.6428 of the height, across the middle.
    const int w = view->background->getWidth();
    const int horizon = (int) std::lround (0.64285713 * view->background->getHeight());
    bool lit = false;
    for (int y = horizon - 2; y <= horizon + 2; ++y)
        lit = lit || image.getPixelAt (w / 2, y).getBlue() > 20;
    EXPECT_TRUE (lit);

    renderComponent (*view->background);
    EXPECT_EQ (view->background->gridPath.toString(), built) << "stroked from the cache";
    view->background->setSize (w / 2, 50);
    EXPECT_TRUE (view->background->gridPath.isEmpty());
}

TEST_F (GranulizerViewTest, FactoryBuildsKindEighteen)
{
    ViewContainerBuilder builder;
    std::unique_ptr<UIContainer> built (builder.build (mod->entryAt (ModIndex::Grains), "grains", ContainerKind::GranulizerView, {}, {}, {}));
    auto* granulizer = dynamic_cast<GranulizerViewContainer*> (built.get());
    ASSERT_NE (granulizer, nullptr);
    EXPECT_FALSE (granulizer->needsRefresh);
    EXPECT_EQ (granulizer->getIndexOfChildComponent (granulizer->background.get()) + 1,
               granulizer->getIndexOfChildComponent (granulizer->grainsView.get()));
}
