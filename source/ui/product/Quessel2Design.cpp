/*
 * Holds the fixed plan of one product's editor: its size and scale limits, two logos, ten sections
 * on four pages, and the rules that enable or swap controls. The constructor builds all of this,
 * the getters hand out plain pointers to it, and createControlDescriptions says how the parameters
 * are shown. Layout and descriptions meet through the parameter index, so a control added to a
 * column also needs an entry there. Pages refer to sections by plain pointer, so sections are
 * built before their page and released after it.
 */
#include "ui/product/Quessel2Design.h"

#include "engine/parameters/Quessel2ParameterIndex.h"
#include "ui/framework/ContainerBuilder.h"
#include "ui/framework/Page.h"
#include "ui/framework/Section.h"
#include "ui/framework/look/Palette.h"

#include "UIResources.h"

namespace P = Quessel2ParameterIndex;

namespace
{
struct CellSpec
{
    int index;
    float height;
    float gapAbove = 0.0f;
    float widthFraction = 1.0f;
    std::vector<int> stacked {};
};

// Turns a table into a LayoutColumn, keeping the order of the rows. The table arrives by value, so
// its lists can be moved out without touching the caller's data. An empty table gives a column
// with a width weight and no cells.
LayoutColumn column (float weight, std::vector<CellSpec> specs)
{
    LayoutColumn c;
    c.widthWeight = weight;
    for (auto& spec : specs)
    {
        LayoutCell cell;
        cell.parameterIndex = spec.index;
        cell.height = spec.height;
        cell.gapAbove = spec.gapAbove;
        cell.widthFraction = spec.widthFraction;
        cell.extraIndices = std::move (spec.stacked);
        c.cells.push_back (std::move (cell));
    }
    return c;
}

// The length is passed along, so the data needs no terminating zero. parseXML returns null for
// text it cannot parse, and the logo is then null.
std::unique_ptr<juce::XmlElement> parseEmbedded (const char* data, int size)
{
    return juce::parseXML (juce::String::fromUTF8 (data, size));
}

// An LFO section; the second LFO's parameters sit 14 slots after the first's.
std::vector<LayoutColumn> lfoColumns (int offset)
{
    // Each index of the section goes through this, so offset 14 moves the whole table to the
    // second LFO. It relies on both LFOs listing their parameters in the same order; a bare index
    // would show the first LFO's control in both sections.
    const auto at = [offset] (int index) { return index + offset; };
    return { column (0.72f, { { at (P::Lfo1Meter), 3.0f } }),
             column (3.0f, { { at (P::Lfo1Waveform), 2.0f }, { at (P::Lfo1TimeShape), 1.0f } }),
             column (3.0f, { { at (P::Lfo1SyncMode), 1.5f }, { at (P::Lfo1NoTriplets), 0.5f }, { at (P::Lfo1TimeOffset), 1.0f } }),
             column (3.0f, { { at (P::Lfo1FreeRate), 1.0f, 0.0f, 1.0f, { at (P::Lfo1SyncRate) } },
                             { at (P::Lfo1Destination1), 1.0f },
                             { at (P::Lfo1Destination2), 1.0f } }),
             column (3.0f, { { at (P::Lfo1Smooth), 1.0f }, { at (P::Lfo1Amount1), 1.0f }, { at (P::Lfo1Amount2), 1.0f } }) };
}

// A filter section; the second filter's parameters sit 6 slots after the first's.
std::vector<LayoutColumn> filterColumns (int offset)
{
    // Both columns use the heights 5, 4 and 4, so the rows pair up: state with type, frequency
    // with resonance, gain with mix.
    const auto at = [offset] (int index) { return index + offset; };
    return { column (1.0f, { { at (P::Filter1State), 5.0f }, { at (P::Filter1Freq), 4.0f }, { at (P::Filter1Gain), 4.0f } }),
             column (1.0f, { { at (P::Filter1Type), 5.0f }, { at (P::Filter1Res), 4.0f }, { at (P::Filter1Mix), 4.0f } }) };
}

// Met while the parameter has one of the listed values; a rule given several conditions needs them
// all.
EnableCondition condition (int index, std::vector<int> values)
{
    EnableCondition c;
    c.parameterIndex = index;
    c.values = std::move (values);
    return c;
}

// Takes the item texts before the extra parameter indices, while the ControlDescription
// constructor wants the extras first. The two flags are set in pairs below: a destination has
// right, and its amount, one column further on, has left.
ControlDescription describe (std::string label, int kind, std::vector<std::string> items = {}, bool left = false, bool right = false,
                             std::vector<int> extras = {})
{
    return ControlDescription (std::move (label), kind, std::move (extras), std::move (items), { left, right }, {});
}
} // namespace

Quessel2Design::Quessel2Design()
{
    width = 1000;
    height = 500;
    minScale = 0.8f;
    maxScale = 1.5f;

    makerLogo = parseEmbedded (UIResources::QANDEL_svg, UIResources::QANDEL_svgSize);
    productIcon = parseEmbedded (UIResources::APP_svg, UIResources::APP_svgSize);

    // Takes a plain pointer, so the section must already exist when its page is built; a slot
    // still empty would put a null pointer in the page.
    const auto entry = [] (Section* section, float weight) { return PageEntry { section, weight, 0, 1.0f, 0 }; };

    // The final -1 gives the section no state parameter. The LFO, follower and sequencer sections
    // pass theirs here instead of placing it in a column; the filters place theirs in a column.
    sections[0] = std::make_unique<Section> (std::vector<LayoutColumn> { column (1.0f, { { P::InputGain, 10.0f }, { P::InputMeter, 23.0f } }) },
                                             "PRE", Palette::accentGreen, -1);
    // Four columns of equal weight carry two wide controls: the view starts in the first and is 4
    // wide, the list starts in the second and is 2 wide, which centres it. The gap of 1 above the
    // view equals the list's height and leaves it a line of its own. The two empty columns supply
    // the remaining width and must stay.
    sections[1] = std::make_unique<Section> (std::vector<LayoutColumn> { column (1.0f, { { P::WaveshaperPosition, 10.0f, 1.0f, 4.0f } }),
                                                                         column (1.0f, { { P::TableId, 1.0f, 0.0f, 2.0f } }),
                                                                         column (1.0f, {}),
                                                                         column (1.0f, {}) },
                                             "WAVESHAPER", Palette::accentRed, -1);
    // The left column adds up to 10 + 17 + 3 + 3 = 33, the height of the meter beside it, and the
    // first section's 10 + 23 gives 33 as well. When one height changes, another has to make up
    // for it to keep the totals equal.
    sections[2] = std::make_unique<Section> (std::vector<LayoutColumn> { column (1.0f, { { P::OutputGain, 10.0f },
                                                                                         { P::DryWet, 17.0f },
                                                                                         { P::DCBlockerState, 3.0f },
                                                                                         { P::HardClipState, 3.0f } }),
                                                                         column (1.0f, { { P::OutputMeter, 33.0f } }) },
                                             "MIX", Palette::lightGrey, -1);
    designPages[0] = std::make_unique<Page> (
        std::vector<PageEntry> { entry (sections[0].get(), 2.0f), entry (sections[1].get(), 12.0f), entry (sections[2].get(), 3.0f) },
        "SATURATION");

    // The graph's section keeps a title line holding one blank, so its top lines up with the
    // titled filter sections beside it.
    sections[3] = std::make_unique<Section> (std::vector<LayoutColumn> { column (4.0f, { { P::FilterViewParameter, 1.0f } }) }, " ",
                                             Palette::accentBlue, -1);
    // The page below places the two filters on either side of the graph: the order of its entries
    // counts, not the index in sections.
    sections[4] = std::make_unique<Section> (filterColumns (0), "FILTER 1", Palette::accentBlue, -1);
    sections[5] = std::make_unique<Section> (filterColumns (6), "FILTER 2", Palette::accentBlue, -1);
    designPages[1] = std::make_unique<Page> (
        std::vector<PageEntry> { entry (sections[4].get(), 3.0f), entry (sections[3].get(), 6.0f), entry (sections[5].get(), 3.0f) },
        "FILTER");

    // The state parameter is named outright because the offset reaches only the columns; the two
    // must belong to the same LFO.
    sections[6] = std::make_unique<Section> (lfoColumns (0), "LFO 1", Palette::accentGreen, P::Lfo1State);
    sections[7] = std::make_unique<Section> (lfoColumns (14), "LFO 2", Palette::accentRed, P::Lfo2State);
    // Every column adds up to a height of 3. The last two match row by row: attack beside release,
    // and each destination beside its amount.
    sections[8] = std::make_unique<Section> (
        std::vector<LayoutColumn> { column (0.75f, { { P::EnvelopeFollowerMeter, 3.0f } }),
                                    column (1.5f, { { P::EnvelopeFollowerGain, 3.0f } }),
                                    column (3.0f, { { P::EnvelopeFollowerAttack, 1.0f },
                                                    { P::EnvelopeFollowerDestination1, 1.0f },
                                                    { P::EnvelopeFollowerDestination2, 1.0f } }),
                                    column (3.0f, { { P::EnvelopeFollowerRelease, 1.0f },
                                                    { P::EnvelopeFollowerAmount1, 1.0f },
                                                    { P::EnvelopeFollowerAmount2, 1.0f } }) },
        "ENVELOPE FOLLOWER", Palette::accentOrange, P::EnvelopeFollowerState);
    designPages[2] = std::make_unique<Page> (
        std::vector<PageEntry> { entry (sections[6].get(), 3.0f), entry (sections[7].get(), 3.0f), entry (sections[8].get(), 2.0f) },
        "MODULATION");

    // One cell stands for the whole step grid: it is placed under the first step's value, and
    // createControlDescriptions attaches the other steps to that index. The first column adds up
    // to 1 + 1 + 0.7 + 0.3 = 3, like the others.
    sections[9] = std::make_unique<Section> (
        std::vector<LayoutColumn> { column (1.0f, { { P::SequencerLength, 1.0f },
                                                    { P::SequencerResolution, 1.0f },
                                                    { P::SequencerGridSnap, 0.7f },
                                                    { P::SequencerReset, 0.3f } }),
                                    column (9.0f, { { P::SequencerStep01Value, 3.0f } }),
                                    column (1.0f, { { P::SequencerRandomness, 1.0f },
                                                    { P::SequencerDestination1, 1.0f },
                                                    { P::SequencerDestination2, 1.0f } }),
                                    column (1.0f, { { P::SequencerSmooth, 1.0f },
                                                    { P::SequencerAmount1, 1.0f },
                                                    { P::SequencerAmount2, 1.0f } }) },
        "MOTION SEQUENCER", Palette::accentBlue, P::SequencerState);
    designPages[3] = std::make_unique<Page> (std::vector<PageEntry> { entry (sections[9].get(), 1.0f) }, "SEQUENCER");

    // A filter's controls are live while it runs before or after the shaper, its gain only for
    // the bell; "NO TRIPLETS" only matters to a running LFO in a synced mode.
    enableRules = {
        new EnableRule ({ condition (P::Lfo1State, { 1 }), condition (P::Lfo1SyncMode, { 1, 2 }) }, { P::Lfo1NoTriplets }),
        new EnableRule ({ condition (P::Lfo2State, { 1 }), condition (P::Lfo2SyncMode, { 1, 2 }) }, { P::Lfo2NoTriplets }),
        new EnableRule ({ condition (P::Filter1State, { 1, 2 }) }, { P::Filter1Type, P::Filter1Freq, P::Filter1Res, P::Filter1Mix }),
        new EnableRule ({ condition (P::Filter1State, { 1, 2 }), condition (P::Filter1Type, { 1 }) }, { P::Filter1Gain }),
        new EnableRule ({ condition (P::Filter2State, { 1, 2 }) }, { P::Filter2Type, P::Filter2Freq, P::Filter2Res, P::Filter2Mix }),
        new EnableRule ({ condition (P::Filter2State, { 1, 2 }), condition (P::Filter2Type, { 1 }) }, { P::Filter2Gain }),
    };
    // "Free" shows the free rate; "Sync" and "Beat" both show the synced rate.
    visibilitySwitches = {
        new VisibilitySwitch (P::Lfo1SyncMode, { { P::Lfo1FreeRate }, { P::Lfo1SyncRate }, { P::Lfo1SyncRate } }),
        new VisibilitySwitch (P::Lfo2SyncMode, { { P::Lfo2FreeRate }, { P::Lfo2SyncRate }, { P::Lfo2SyncRate } }),
    };
}

// Spells out the release order so that it does not depend on how the members are declared: the
// entries of a page point at sections, which must not go first.
Quessel2Design::~Quessel2Design()
{
    // Pages first, then sections, last built first; the rules and switches belong to the editor.
    for (auto it = designPages.rbegin(); it != designPages.rend(); ++it)
        it->reset();
    for (auto it = sections.rbegin(); it != sections.rend(); ++it)
        it->reset();
}

// The rules are made once in the constructor, and each call returns the same pointers. This class
// does not delete them, so just one receiver may take ownership.
std::vector<EnableRule*> Quessel2Design::getEnableRules()
{
    return enableRules;
}

// The lists in a switch are matched to the mode by position, so mode 2 repeats the synced rate
// instead of leaving its list out. The two rates share one cell in lfoColumns, so only one of them
// should show at a time. Ownership is as for the enable rules.
std::vector<VisibilitySwitch*> Quessel2Design::getVisibilitySwitches()
{
    return visibilitySwitches;
}

// Creates nothing: the pages stay owned by this object, and the pointers are valid only while it
// lives.
std::vector<Page*> Quessel2Design::createPages()
{
    return { designPages[0].get(), designPages[1].get(), designPages[2].get(), designPages[3].get() };
}

std::vector<juce::String> Quessel2Design::getPresetCategories()
{
    return { "Soft", "Hard", "Textured", "Experimental", "Rythmic", "Utils" };
}

// Gathers pairs of index and description and turns them into a map, so the order of the entries
// has no bearing on the layout. Each index placed in a column or passed as a section's state has
// an entry; one that is only an extra, such as P::FoldMode, has none.
std::map<int, ControlDescription> Quessel2Design::createControlDescriptions()
{
    using K = ContainerKind::Kind;
    std::vector<std::pair<int, ControlDescription>> entries {
        { P::InputGain, describe ("DRIVE", K::Knob) },
        { P::InputMeter, describe ("INPUT LEVEL", K::PeakMeter) },
        { P::TableId, describe ("TABLEID", K::DropdownList) },
        { P::WaveshaperPosition, describe ("POSITION", K::TableWaveshaperView, {}, false, false, { P::WaveshaperFold, P::FoldMode }) },
        { P::DCBlockerState, describe ("DC BLOCKER", K::OnOff, { "DC", "DC" }) },
        { P::HardClipState, describe ("CLIP", K::OnOff, { "CLIP", "CLIP" }) },
        { P::OutputGain, describe ("GAIN", K::Knob) },
        { P::OutputMeter, describe ("OUTPUT LEVEL", K::PeakMeter) },
        { P::DryWet, describe ("Dry/Wet", K::Slider) },
    };

    // These offsets must equal those given to filterColumns, or the layout would hold indices
    // without a description.
    for (const int offset : { 0, 6 })
    {
        entries.push_back ({ P::Filter1State + offset, describe ("Filter Mode", K::Radio) });
        entries.push_back ({ P::Filter1Type + offset, describe ("Filter Type", K::Radio) });
        entries.push_back ({ P::Filter1Freq + offset, describe ("FREQUENCY", K::Knob) });
        entries.push_back ({ P::Filter1Res + offset, describe ("RESONANCE", K::Knob) });
        entries.push_back ({ P::Filter1Gain + offset, describe ("Gain", K::Knob) });
        entries.push_back ({ P::Filter1Mix + offset, describe ("Mix", K::Knob) });
    }
    // Filter 2 first: the graph takes the first frequency, resonance and gain it finds as its
    // first filter.
    entries.push_back ({ P::FilterViewParameter,
                         describe ("", K::DoubleFilter, {}, false, false,
                                   { P::Filter2Freq, P::Filter2Res, P::Filter2Gain, P::Filter1Freq, P::Filter1Res, P::Filter1Gain }) });

    for (const int offset : { 0, 14 })
    {
        entries.push_back ({ P::Lfo1State + offset, describe ("STATE", K::OnOff) });
        entries.push_back ({ P::Lfo1Meter + offset, describe ("METER", K::PeakMeter) });
        // The texts are icon names known to addToggleButtonIcon, which compares them exactly, so a
        // changed spelling matches no icon.
        entries.push_back ({ P::Lfo1Waveform + offset, describe ("SHAPE", K::Radio, { "sin", "tri", "saw", "isaw", "sqr", "rand" }) });
        entries.push_back ({ P::Lfo1TimeShape + offset, describe ("TIME SHAPE", K::SimpleCurve) });
        entries.push_back ({ P::Lfo1SyncMode + offset, describe ("MODE", K::Radio) });
        entries.push_back ({ P::Lfo1NoTriplets + offset, describe ("NO TRIPLETS", K::OnOff, { "No Triplets", "No Triplets" }) });
        entries.push_back ({ P::Lfo1TimeOffset + offset, describe ("OFFSET", K::Knob) });
        // Both rates carry the same label because they take turns in one cell.
        entries.push_back ({ P::Lfo1FreeRate + offset, describe ("RATE", K::Knob) });
        entries.push_back ({ P::Lfo1SyncRate + offset, describe ("RATE", K::Knob) });
        entries.push_back ({ P::Lfo1Smooth + offset, describe ("SMOOTH", K::Knob) });
        entries.push_back ({ P::Lfo1Destination1 + offset, describe ("DESTINATION", K::DropdownList, {}, false, true) });
        entries.push_back ({ P::Lfo1Amount1 + offset, describe ("AMOUNT", K::Knob, {}, true, false) });
        entries.push_back ({ P::Lfo1Destination2 + offset, describe ("DESTINATION", K::DropdownList, {}, false, true) });
        entries.push_back ({ P::Lfo1Amount2 + offset, describe ("AMOUNT", K::Knob, {}, true, false) });
    }

    entries.push_back ({ P::EnvelopeFollowerState, describe ("STATE", K::OnOff) });
    entries.push_back ({ P::EnvelopeFollowerMeter, describe ("METER", K::PeakMeter) });
    entries.push_back ({ P::EnvelopeFollowerGain, describe ("GAIN", K::Slider) });
    entries.push_back ({ P::EnvelopeFollowerAttack, describe ("ATTACK", K::Knob) });
    entries.push_back ({ P::EnvelopeFollowerRelease, describe ("RELEASE", K::Knob) });
    entries.push_back ({ P::EnvelopeFollowerDestination1, describe ("DESTINATION", K::DropdownList, {}, false, true) });
    entries.push_back ({ P::EnvelopeFollowerAmount1, describe ("AMOUNT", K::Knob, {}, true, false) });
    entries.push_back ({ P::EnvelopeFollowerDestination2, describe ("DESTINATION", K::DropdownList, {}, false, true) });
    entries.push_back ({ P::EnvelopeFollowerAmount2, describe ("AMOUNT", K::Knob, {}, true, false) });

    entries.push_back ({ P::SequencerState, describe ("STATE", K::OnOff) });
    entries.push_back ({ P::SequencerResolution, describe ("RESOLUTION", K::Knob) });
    entries.push_back ({ P::SequencerGridSnap, describe ("GRID", K::OnOff, { "Snap", "Snap" }) });
    entries.push_back ({ P::SequencerReset, describe ("RESET", K::SimpleButton) });
    entries.push_back ({ P::SequencerLength, describe ("LENGTH", K::Knob) });
    entries.push_back ({ P::SequencerRandomness, describe ("RANDOMNESS", K::Knob) });
    entries.push_back ({ P::SequencerSmooth, describe ("SMOOTH", K::Knob) });

    // The step grid takes the other fifteen step values, then the sixteen step curves.
    std::vector<int> stepExtras;
    // Values and curves alternate in the parameter list, hence the stride of 2: k = 1 is step 2 at
    // +2, k = 15 is step 16 at +30. Step 1 is left out because its value is the key of the entry
    // itself.
    for (int k = 1; k < 16; ++k)
        stepExtras.push_back (P::SequencerStep01Value + 2 * k);
    // Starts at 0, since step 1's curve is passed nowhere else. The list ends up with 31 indices:
    // step n has its value at n - 2 (from step 2 on) and its curve at n + 14.
    for (int k = 0; k < 16; ++k)
        stepExtras.push_back (P::SequencerStep01Curve + 2 * k);
    entries.push_back ({ P::SequencerStep01Value, describe ("", K::CurveSequencer, {}, false, false, stepExtras) });

    entries.push_back ({ P::SequencerDestination1, describe ("DESTINATION", K::DropdownList, {}, false, true) });
    entries.push_back ({ P::SequencerAmount1, describe ("AMOUNT", K::Knob, {}, true, false) });
    entries.push_back ({ P::SequencerDestination2, describe ("DESTINATION", K::DropdownList, {}, false, true) });
    entries.push_back ({ P::SequencerAmount2, describe ("AMOUNT", K::Knob, {}, true, false) });

    return makeControlDescriptions (std::move (entries));
}
