/*
 * Exercises the container base class through a minimal subclass holding one child: title text,
 * layout, greying, value-editor requests and connector ticks. A test builds the container on a
 * processor entry, or on null, and, where geometry or clicks matter, places it in the fixture's
 * editor. Layout expectations are computed from that editor's metrics, and right clicks are
 * observed through the request list it collects. That list grows across clicks within a test, so
 * counts and indices depend on click order.
 */
#include "ContainerTestSupport.h"

#include "ui/framework/look/DesignFont.h"

#include <gtest/gtest.h>

namespace
{
// The base alone, with one child control, as the simplest concrete container.
class PlainContainer : public UIContainer
{
public:
    using UIContainer::UIContainer;
    void attach (ParameterBindings&) override {}
    void resized() override
    {
        // The base lays out first, so the child's bounds come from the title height and margins of
        // the current size.
        UIContainer::resized();
        child.setBounds (getContentBounds());
    }
    // The child is added in the body because members are constructed only after the base
    // constructor has finished.
    PlainContainer (ParameterBase* p, std::string n) : UIContainer (p, std::move (n)) { addAndMakeVisible (child); }

    juce::Component child;
};

class UIContainerTest : public ContainerTest
{
};
} // namespace

TEST (MakeTitleFromParameterID, SplitsAtInnerCapitalsAndUpperCases)
{
    // A capital after the first character starts a new word, while a digit stays with the word
    // before it. Runs of capitals are not kept together, hence "D C BLOCKER".
    const std::pair<std::string, std::string> cases[] = {
        { "", "" },
        { "A", "A" },
        { "Filter1Freq", "FILTER1 FREQ" },
        { "DryWet", "DRY WET" },
        { "Lfo1SyncRate", "LFO1 SYNC RATE" },
        { "DCBlockerState", "D C BLOCKER STATE" },
        { "drive", "DRIVE" },
    };
    for (const auto& [identifier, title] : cases)
        EXPECT_EQ (makeTitleFromParameterID (identifier), title) << identifier;
}

TEST_F (UIContainerTest, TitleIsUpperCaseAndFollowsSetTitle)
{
    PlainContainer container (processor->entryAt (TestIndex::Drive), "drive");
    EXPECT_EQ (container.name, "DRIVE");
    EXPECT_EQ (container.titleLabel->getText(), "DRIVE");
    // No layout or paint follows, so the label text must change within the call itself.
    container.setTitle ("mix");
    EXPECT_EQ (container.name, "MIX");
    EXPECT_EQ (container.titleLabel->getText(), "MIX");
}

TEST_F (UIContainerTest, LayoutFollowsTitleAndMarginFlagsAtTheEditorsSize)
{
    PlainContainer container (processor->entryAt (TestIndex::Drive), "drive");
    place (container, 100, 120);
    const auto& m = editor->metrics;
    const float margin = 0.5f * getDoubleMargin (m);
    // At 500 pixels the design font is 23.15 high, the title 1.2 times that.
    EXPECT_NEAR (container.titleHeight, 1.2f * 23.148f, 0.01f);
    // Pixel sizes are truncated, not rounded: a title height of 27.78 gives a label 27 pixels
    // high.
    EXPECT_EQ (container.titleLabel->getBounds(), juce::Rectangle<int> (0, 0, container.getWidth(), (int) container.titleHeight));
    // The child is inset by one margin at each side but by two above and below, which is why the
    // height loses four. The sums are made in float and truncated once at the end, so truncating
    // the parts first could be a pixel off.
    EXPECT_EQ (container.child.getBounds(),
               juce::Rectangle<int> ((int) margin, (int) (container.titleHeight + 2 * margin), (int) (container.getWidth() - 2 * margin),
                                     (int) (container.getHeight() - container.titleHeight - 4 * margin)));

    // The flags are a plain field, so the new margins show only after an explicit layout.
    container.marginFlags = { false, false, false, false };
    container.resized();
    EXPECT_EQ (container.child.getBounds(),
               juce::Rectangle<int> (0, (int) container.titleHeight, container.getWidth(), (int) (container.getHeight() - container.titleHeight)));

    container.marginFlags = { true, true, true, true };
    // No resized() follows here: hiding the title has to lay the child out again by itself, moving
    // it up to the two top margins.
    container.hideTitle();
    EXPECT_EQ (container.getTitleHeight(), 0.0f);
    EXPECT_EQ (container.titleHeight, 0.0f);
    EXPECT_FALSE (container.titleLabel->isVisible());
    EXPECT_EQ (container.child.getY(), (int) (2 * margin));
}

TEST_F (UIContainerTest, GreyingDimsTheTitle)
{
    PlainContainer container (processor->entryAt (TestIndex::Drive), "drive");
    container.setGreyedOut (true);
    EXPECT_TRUE (container.greyedOut);
    // Greyed white keeps its colour and drops to alpha 0x66, which is 102 of 255 or 40 percent.
    EXPECT_EQ (container.titleLabel->findColour (juce::Label::textColourId).getARGB(), 0x66ffffffu);
    container.setGreyedOut (false);
    EXPECT_EQ (container.titleLabel->findColour (juce::Label::textColourId).getARGB(), 0xffffffffu);
}

TEST_F (UIContainerTest, RightClickAsksForTheValueEditorOnceWithOneItem)
{
    PlainContainer container (processor->entryAt (TestIndex::Drive), "drive");
    place (container, 100, 120);

    leftClick (container);
    leftClick (container.child);
    EXPECT_TRUE (editor->requests.empty());

    // On a child and on the container's own surface (which it hears twice): once each.
    rightClick (container.child);
    ASSERT_EQ (editor->requests.size(), 1u);
    rightClick (container);
    // The list still holds the child's request, so 2 means one new one; answering both
    // notifications would give 3.
    ASSERT_EQ (editor->requests.size(), 2u);
    for (const auto& request : editor->requests)
    {
        // Stops the test before indexing an empty request.
        ASSERT_EQ (request.size(), 1u);
        EXPECT_EQ (request[0].title, "DRIVE");
        EXPECT_EQ (request[0].parameter, processor->parameterAt (TestIndex::Drive));
        EXPECT_FALSE (request[0].hasCustomRange);
    }
}

TEST_F (UIContainerTest, RightClickEdgeCases)
{
    // Without a name the title comes from the identifier; a display-only entry gives no parameter.
    PlainContainer unnamed (processor->entryAt (TestIndex::LowFreq), "");
    PlainContainer display (processor->entryAt (TestIndex::InputMeter), "input");
    PlainContainer unbound (nullptr, "nothing");
    PlainContainer noDelegate (processor->entryAt (TestIndex::Drive), "drive");
    place (unnamed, 100, 100);
    place (display, 100, 100);
    place (unbound, 100, 100);
    place (noDelegate, 100, 100);
    noDelegate.delegate = nullptr;

    rightClick (unnamed);
    rightClick (display);
    rightClick (unbound);
    rightClick (noDelegate);
    // Four clicks leave two requests, in click order: the container without an entry and the one
    // without a delegate add none.
    ASSERT_EQ (editor->requests.size(), 2u);
    EXPECT_EQ (editor->requests[0][0].title, "LOW FREQ");
    EXPECT_EQ (editor->requests[0][0].parameter, processor->parameterAt (TestIndex::LowFreq));
    EXPECT_EQ (editor->requests[1][0].title, "INPUT");
    EXPECT_EQ (editor->requests[1][0].parameter, nullptr);
}

TEST_F (UIContainerTest, ConnectorTicksAreDrawnOnlyOnTheChosenSides)
{
    PlainContainer container (processor->entryAt (TestIndex::Drive), "drive");
    place (container, 100, 120);
    container.setColour (Palette::accentGreen);

    const float margin = 0.5f * getDoubleMargin (editor->metrics);
    // Halfway down the area below the title. With a title of 27.78 and a height of 120 this is
    // 27.78 + 46.11, truncated to row 73.
    const int y = (int) (container.getTitleHeight() + (container.getHeight() - container.getTitleHeight()) / 2);
    const int x = std::max (0, (int) (0.4f * margin));
    // Renders afresh on each call, so a changed side setting shows without a repaint request.
    auto probe = [&] (int px) { return renderComponent (container).getPixelAt (px, y); };

    container.connectorSides = { false, false };
    EXPECT_EQ (probe (x).getAlpha(), 0);
    EXPECT_EQ (probe (container.getWidth() - 1 - x).getAlpha(), 0);

    container.connectorSides = { true, false };
    const auto left = probe (x);
    EXPECT_GT (left.getAlpha(), 200);
    // Only the green channel is compared, to 189 give or take 8, leaving room for blended edges.
    EXPECT_NEAR (left.getGreen(), 0xbd, 8);
    EXPECT_EQ (probe (container.getWidth() - 1 - x).getAlpha(), 0);

    container.connectorSides = { false, true };
    EXPECT_EQ (probe (x).getAlpha(), 0);
    EXPECT_GT (probe (container.getWidth() - 1 - x).getAlpha(), 200);
}
