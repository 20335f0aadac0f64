/*
 * Checks what the container factory makes of a kind number, a parameter entry, extra entries, item
 * texts and colours. The fixture's build() hands these to a ViewContainerBuilder and owns the
 * result; the tests then look at the container's dynamic type, the parameter it bound and the
 * fields its items and colours ended up in. They also pin down the failures: an unknown kind gives
 * null, too few extras throw, and an entry of the wrong sort gives a container with a null
 * parameter. The last test covers sortFilterHandles, which needs no fixture.
 */
#include "ContainerTestSupport.h"

#include "ui/views/ViewContainerBuilder.h"
#include "ui/framework/DoubleSliderContainer.h"
#include "ui/framework/DropdownListContainer.h"
#include "ui/framework/LEDContainer.h"
#include "ui/framework/OnOffGroupContainer.h"
#include "ui/framework/PeakMeterContainer.h"
#include "ui/framework/RadioContainer.h"
#include "ui/framework/SimpleButtonContainer.h"
#include "ui/framework/SliderContainer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <typeinfo>

namespace
{
class ContainerBuilderTest : public ContainerTest
{
protected:
    // The factory returns a raw pointer that the caller owns; wrapping it here frees it at the end
    // of each check. The label is fixed, as the tests look at it only once, in its upper-case
    // form.
    std::unique_ptr<UIContainer> build (ParameterBase* parameter, int kind, std::vector<ParameterBase*> extras = {},
                                        std::vector<std::string> items = {}, std::vector<std::uint32_t> colours = {})
    {
        return std::unique_ptr<UIContainer> (builder.build (parameter, "label", kind, std::move (extras), std::move (items), std::move (colours)));
    }
    ParameterBase* entry (int index) { return processor->entryAt (index); }

    ViewContainerBuilder builder;
};
} // namespace

TEST_F (ContainerBuilderTest, EveryFrameworkKindBuildsItsClass)
{
    // One row of the table: the kind asked for, the indices of its main and extra parameters, and
    // the exact class expected. A type_info lives until the program ends, so holding a reference
    // to it is sound.
    struct Case
    {
        int kind;
        int parameter;
        std::vector<int> extras;
        const std::type_info& type;
    };
    const Case cases[] = {
        { ContainerKind::Slider, TestIndex::Mix, {}, typeid (SliderContainer) },
        { ContainerKind::DoubleSlider, TestIndex::LowFreq, { TestIndex::HighFreq }, typeid (DoubleSliderContainer) },
        { ContainerKind::Knob, TestIndex::Drive, {}, typeid (KnobContainer) },
        { ContainerKind::WaveformKnob, TestIndex::Drive, {}, typeid (WaveformKnobContainer) },
        { ContainerKind::OnOff, TestIndex::Power, {}, typeid (OnOffContainer) },
        { ContainerKind::OnOffGroup, TestIndex::Power, { TestIndex::Sync }, typeid (OnOffGroupContainer) },
        { ContainerKind::BitFlagsGroup, TestIndex::Flags, {}, typeid (BitFlagsGroupContainer) },
        { ContainerKind::SimpleButton, TestIndex::Power, {}, typeid (SimpleButtonContainer) },
        { ContainerKind::Radio, TestIndex::Shape, {}, typeid (RadioContainer) },
        { ContainerKind::PeakMeter, TestIndex::InputMeter, {}, typeid (PeakMeterContainer) },
        { ContainerKind::LED, TestIndex::Activity, {}, typeid (LEDContainer) },
        { ContainerKind::DropdownList, TestIndex::Shape, {}, typeid (DropdownListContainer) },
    };
    for (const auto& c : cases)
    {
        std::vector<ParameterBase*> extras;
        for (int i : c.extras)
            extras.push_back (entry (i));
        // Each kind gets the same single item, whether it uses items or not.
        auto container = build (entry (c.parameter), c.kind, extras, { "Item" });
        ASSERT_NE (container, nullptr) << c.kind;
        // typeid of a reference to a polymorphic object gives its dynamic type, so a base or
        // derived class of the expected one fails here.
        const UIContainer& built = *container;
        EXPECT_EQ (typeid (built), c.type) << c.kind;
        EXPECT_EQ (container->parameter, entry (c.parameter)) << c.kind;
        // The label went in as "label"; the container holds it in capitals.
        EXPECT_EQ (container->name, "LABEL");
        // The editor sets these, not the factory.
        EXPECT_EQ (container->delegate, nullptr);
        EXPECT_EQ (container->connectorSides, (std::vector<bool> { false, false }));
        EXPECT_EQ (container->accentColour, juce::Colour (Palette::accentBlue));
    }
}

TEST_F (ContainerBuilderTest, KindsOutsideTheTableAndViewsNotYetBuiltGiveNothing)
{
    // Numbers below zero and past the table must end in a null result, not in a throw.
    for (int kind : { -1, 33, 1000, -100 })
        EXPECT_EQ (build (entry (TestIndex::Drive), kind), nullptr) << kind;
    // An XY pad with no extra at all is a fault of the description: nothing is built.
    EXPECT_THROW (build (entry (TestIndex::Drive), ContainerKind::XYMidi), std::out_of_range);
}

// The framework's own factory knows none of the view library's kinds: the views add them
// (ViewContainerBuilder), so the framework builds without them.
TEST_F (ContainerBuilderTest, FrameworkFactoryLeavesViewKindsToTheViews)
{
    ContainerBuilder frameworkOnly;
    // Sixteen extras rule out a shortage, which throws for some kinds, as the reason why nothing
    // is built.
    std::vector<ParameterBase*> extras (16, entry (TestIndex::Mix));
    for (int kind = ContainerKind::XYControl; kind <= ContainerKind::SampleView; ++kind)
    {
        // The view kinds do not form one run of numbers: those strictly between DoubleFilter and
        // MultiOscilloscope are left out, while both ends are checked.
        if (kind > ContainerKind::DoubleFilter && kind < ContainerKind::MultiOscilloscope)
            continue;
        EXPECT_EQ (std::unique_ptr<UIContainer> (frameworkOnly.build (entry (TestIndex::Drive), "label", kind, extras, {}, {})), nullptr) << kind;
    }
    // The counterpart: the same kind succeeds through the view builder, and the framework's
    // factory still builds a kind of its own.
    EXPECT_NE (build (entry (TestIndex::Drive), ContainerKind::XYControl, { entry (TestIndex::Mix) }), nullptr);
    EXPECT_NE (std::unique_ptr<UIContainer> (frameworkOnly.build (entry (TestIndex::Drive), "label", ContainerKind::Knob, {}, {}, {})), nullptr);
}

TEST_F (ContainerBuilderTest, TooFewExtrasThrowBeforeBuilding)
{
    // A double slider needs a second parameter as its first extra; without it the call throws and
    // leaves no container behind.
    EXPECT_THROW (build (entry (TestIndex::LowFreq), ContainerKind::DoubleSlider), std::out_of_range);
}

TEST_F (ContainerBuilderTest, FailedCastsGiveNullParameters)
{
    // A display-only entry for a slider, a host parameter for a meter or an LED.
    EXPECT_EQ (build (entry (TestIndex::InputMeter), ContainerKind::Slider)->parameter, nullptr);
    // In these checks the container itself is still built and only its parameter is null, so a
    // caller must test the parameter and not just the container.
    EXPECT_EQ (build (entry (TestIndex::Drive), ContainerKind::PeakMeter)->parameter, nullptr);
    EXPECT_EQ (build (entry (TestIndex::Drive), ContainerKind::LED)->parameter, nullptr);
    // The drop-down takes its entry unchanged.
    auto dropdown = build (entry (TestIndex::Activity), ContainerKind::DropdownList);
    EXPECT_EQ (dropdown->parameter, entry (TestIndex::Activity));
    // The generic pointer keeps the display entry, but the typed one the list works with stays
    // null, since Activity is no host parameter.
    EXPECT_EQ (static_cast<DropdownListContainer&> (*dropdown).boundParameter, nullptr);

    // A group keeps a null switch for an extra that is no host parameter.
    auto group = build (entry (TestIndex::Power), ContainerKind::OnOffGroup, { entry (TestIndex::Activity), entry (TestIndex::Sync) });
    auto& children = static_cast<OnOffGroupContainer&> (*group).children;
    // The main parameter comes first and the extras follow in order, so one plus two gives three.
    // The null one keeps its place; dropping it would shift Sync, and with it any item text, by
    // one.
    ASSERT_EQ (children.size(), 3u);
    EXPECT_EQ (children[0]->parameter, entry (TestIndex::Power));
    EXPECT_EQ (children[1]->parameter, nullptr);
    EXPECT_EQ (children[2]->parameter, entry (TestIndex::Sync));
    // Laying the group out has to cope with the null switch in the middle.
    place (*group, 160, 100);
}

TEST_F (ContainerBuilderTest, KnobActivityAndWaveformDrawing)
{
    auto plain = build (entry (TestIndex::Drive), ContainerKind::Knob);
    // A knob's first extra becomes its activity source only if it is a display entry: none gives
    // null, Activity is taken, and the host parameter Mix is turned down without failing the
    // build.
    EXPECT_EQ (static_cast<KnobContainer&> (*plain).activityParameter, nullptr);
    auto lit = build (entry (TestIndex::Drive), ContainerKind::Knob, { entry (TestIndex::Activity) });
    EXPECT_EQ (static_cast<KnobContainer&> (*lit).activityParameter, entry (TestIndex::Activity));
    auto notDisplay = build (entry (TestIndex::Drive), ContainerKind::Knob, { entry (TestIndex::Mix) });
    EXPECT_EQ (static_cast<KnobContainer&> (*notDisplay).activityParameter, nullptr);

    auto shaped = build (entry (TestIndex::Drive), ContainerKind::WaveformKnob, {}, { "sine", "unused" });
    auto& shapedKnob = static_cast<WaveformKnobContainer&> (*shaped);
    // For a waveform knob the first item names the shape and is not a list of value texts, so
    // styles stays empty and the second item has no effect there.
    EXPECT_TRUE (shapedKnob.lookAndFeel.shapeStyle);
    EXPECT_EQ (shapedKnob.lookAndFeel.styleName, "sine");
    EXPECT_TRUE (shapedKnob.lookAndFeel.styles.empty());
    auto bare = build (entry (TestIndex::Drive), ContainerKind::WaveformKnob);
    EXPECT_EQ (static_cast<WaveformKnobContainer&> (*bare).lookAndFeel.styleName, "");
    place (*bare, 90, 110);
    // A knob without a shape name must still lay out and draw.
    renderComponent (*bare);
}

TEST_F (ContainerBuilderTest, ItemsAndColoursReachOnlyTheKindsThatUseThem)
{
    auto slider = build (entry (TestIndex::Shape), ContainerKind::Slider, {}, { "A", "B" });
    EXPECT_EQ (static_cast<SliderContainer&> (*slider).lookAndFeel.styles, (std::vector<std::string> { "A", "B" }));
    auto onOff = build (entry (TestIndex::Power), ContainerKind::OnOff, {}, { "Pre", "Post" });
    // The items run on, then off, so the second one is the off text.
    EXPECT_EQ (static_cast<OnOffContainer&> (*onOff).lookAndFeel.offText, "Post");
    auto radio = build (entry (TestIndex::Shape), ContainerKind::Radio, {}, { "A", "B" });
    EXPECT_EQ (static_cast<RadioContainer&> (*radio).buttons.size(), 2u);
    auto flags = build (entry (TestIndex::Flags), ContainerKind::BitFlagsGroup, {}, { "1", "2", "4" });
    // One switch for each item, not for each possible bit of the parameter.
    EXPECT_EQ (static_cast<BitFlagsGroupContainer&> (*flags).children.size(), 3u);

    auto band = build (entry (TestIndex::LowFreq), ContainerKind::DoubleSlider, { entry (TestIndex::HighFreq) }, {}, { 0xff010203, 0xff040506, 0xff070809 });
    auto& view = *static_cast<DoubleSliderContainer&> (*band).view;
    // All three colours arrive in the order given; the gallery shows them as the stretches below,
    // between and above the two handles.
    EXPECT_EQ (view.colours, (std::vector<std::uint32_t> { 0xff010203, 0xff040506, 0xff070809 }));
    EXPECT_EQ (view.firstParameter, entry (TestIndex::LowFreq));
    EXPECT_EQ (view.secondParameter, entry (TestIndex::HighFreq));
    // The bounds come from the second parameter, HighFreq, whose range ends at 20000, and not from
    // LowFreq.
    EXPECT_EQ (view.secondBounds->parameterID, "HighFreq");
    EXPECT_EQ (view.secondBounds->maximum, 20000.0f);

    auto coloured = build (entry (TestIndex::Activity), ContainerKind::DropdownList, {}, { "A", "B" }, { 0xffff0000, 0xff00ff00 });
    EXPECT_TRUE (static_cast<DropdownListContainer&> (*coloured).useItemColours);
}

TEST (SortFilterHandles, SortsByUnitAndIdentifier)
{
    // The unit and the identifier are what the cases vary; range, default and the other arguments
    // stay the same. The pointers must outlive the records, which hold raw pointers.
    auto make = [] (const char* id, int unit) { return std::make_unique<Parameter> (0, id, ParameterRange (0, 1, unit), 0.0f, 0); };
    auto f2f = make ("Filter2Freq", ParameterUnit::Frequency), f2r = make ("Filter2Res", ParameterUnit::Decibels),
         f2g = make ("Filter2Gain", ParameterUnit::Decibels), f1f = make ("Filter1Freq", ParameterUnit::Frequency),
         f1r = make ("Filter1Res", ParameterUnit::Decibels), f1g = make ("Filter1Gain", ParameterUnit::Decibels),
         on = make ("Filter1On", ParameterUnit::Switch), other = make ("Filter1Type", ParameterUnit::Integer);
    // A display entry among the extras, which must be passed over, as must the Integer parameter.
    ParameterUI display (1, "Display", 1);

    // The main parameter opens the first record and the next frequency, Filter1Freq, fills the
    // second. Resonance and gain share the unit Decibels here, so the unit alone cannot tell them
    // apart. Filter1On comes last, after Filter1Freq, yet is expected in the first record, which
    // leaves the second without a switch.
    auto [first, second] = sortFilterHandles (f2f.get(), { f2r.get(), f2g.get(), &display, other.get(), f1f.get(), f1r.get(), f1g.get(), on.get() });
    EXPECT_EQ (first.frequency, f2f.get());
    EXPECT_EQ (first.resonance, f2r.get());
    EXPECT_EQ (first.gain, f2g.get());
    EXPECT_EQ (first.enable, on.get());
    EXPECT_EQ (second.frequency, f1f.get());
    EXPECT_EQ (second.resonance, f1r.get());
    EXPECT_EQ (second.gain, f1g.get());
    EXPECT_EQ (second.enable, nullptr);

    // A third frequency replaces the second record's.
    auto f3 = make ("Filter3Freq", ParameterUnit::Frequency);
    auto [a, b] = sortFilterHandles (f1f.get(), { f2f.get(), f3.get() });
    EXPECT_EQ (a.frequency, f1f.get());
    EXPECT_EQ (b.frequency, f3.get());
}
