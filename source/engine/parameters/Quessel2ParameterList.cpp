/*
 * Builds the plug-in's whole parameter set in one constructor. Quessel2ParameterRanges first
 * prepares the range records, drawing on the text and value tables above it; the list's
 * constructor then pairs each slot index with an identifier, a record, a default and a number of
 * display slots. Host parameters go through registerParameter and editor-only entries through
 * placeEntry. Two orders matter independently: the index fixes the slot, while the sequence of
 * registering calls fixes the host order, so moving a line changes the second even when its index
 * stays the same.
 */
#include "engine/parameters/Quessel2ParameterList.h"

#include "engine/dsp/RangeConverters.h"

#include "engine/parameters/Modulation.h"

namespace
{
// The table's length is deduced from the array, so the bounds check follows when an item is added.
// An index outside the table gives an empty string instead of reading past the end.
template <size_t N>
std::string textAt (const std::string (&table)[N], int index)
{
    return (index >= 0 && index < (int) N) ? table[index] : std::string();
}

// Builds a choice record whose positions run from 0 to maximum, so maximum is the item count less
// one: three items need 2. SavedAsText makes the item texts part of the preset format, so
// rewording one affects how stored presets read back.
ParameterRange textRange (float maximum, ValueToTextFunction text)
{
    ParameterRange range (0.0f, maximum, ParameterUnit::Integer, { ParameterFlags::Stepped, ParameterFlags::SavedAsText });
    range.valueToText = text;
    return range;
}

// Works on its own copy of the record and sets both converters together, since the two directions
// have to match for a value to survive the round trip.
ParameterRange cubic (ParameterRange range)
{
    range.toPlain = cubicFromNormalised;
    range.toNormalised = cubicToNormalised;
    return range;
}

// Derives the range from the fraction list, so that positions and quotients cannot drift apart
// when a fraction is added or removed.
SyncRateRange makeSyncRateRange()
{
    SyncRateRange range;
    range.fractions = syncRateFractions();
    range.minimum = 0.0f;
    // The last valid position, not the count: 21 fractions give positions 0 to 20.
    range.maximum = (float) range.fractions.size() - 1.0f;
    range.unit = ParameterUnit::Integer;
    range.flags = ParameterFlags::SavedAsText;
    range.mode = 1;
    // Both parts are cast before dividing, as an integer division would turn 3/8 into 0 instead of
    // 0.375. The quotients keep the order of the fractions, because mode 1 reads them by position.
    for (const auto& f : range.fractions)
        range.values.push_back ((float) f.numerator / (float) f.denominator);
    return range;
}

// The position picks an entry of the values list, and the text function is asked with the same
// position. Both tables therefore need the same length and order; each has 13 entries now, for
// positions 0 to 12.
ParameterRange makeResolutionRange()
{
    ParameterRange range (0.0f, (float) sequencerResolutionValues().size() - 1.0f, ParameterUnit::Integer);
    range.values = sequencerResolutionValues();
    range.valueToText = sequencerResolutionText;
    return range;
}
} // namespace

// The table is a function-local static, built on the first call and reused after it; textAt hands
// out a copy of the item.
std::string filterStateText (int index)
{
    static const std::string table[] = { "Off", "Pre", "Post" };
    return textAt (table, index);
}

std::string filter1TypeText (int index)
{
    static const std::string table[] = { "HighPass", "Bell", "Notch" };
    return textAt (table, index);
}

// Differs from filter1TypeText only at position 0, LowPass instead of HighPass. Both type
// parameters default to 0, so this entry decides what each filter starts as.
std::string filter2TypeText (int index)
{
    static const std::string table[] = { "LowPass", "Bell", "Notch" };
    return textAt (table, index);
}

std::string syncModeText (int index)
{
    static const std::string table[] = { "Free", "Sync", "Beat" };
    return textAt (table, index);
}

// Each text describes the entry at the same position in sequencerResolutionValues: position 5 is
// "1/4" with 1 step per beat, and position 7 is "1/8T" with 3. Insert or reorder entries in both
// tables together.
std::string sequencerResolutionText (int index)
{
    static const std::string table[] = { "Off", "4 bars", "2 bars", "1 bar", "1/2",   "1/4",  "1/8",
                                         "1/8T", "1/16",  "1/16T", "1/32",  "1/64", "1/128" };
    return textAt (table, index);
}

// The quotients fall strictly from 128 to 1/64, with the dotted, triplet and 5/16 lengths sorted
// in by size. Position is what the range works with, so inserting a fraction shifts every later
// one.
const std::vector<SyncFraction>& syncRateFractions()
{
    static const std::vector<SyncFraction> fractions { { 128, 1 }, { 64, 1 }, { 32, 1 }, { 16, 1 }, { 8, 1 },  { 4, 1 },  { 2, 1 },
                                                       { 1, 1 },   { 1, 2 },  { 3, 8 },  { 1, 3 },  { 5, 16 }, { 1, 4 },  { 3, 16 },
                                                       { 1, 6 },   { 1, 8 },  { 1, 12 }, { 1, 16 }, { 1, 24 }, { 1, 32 }, { 1, 64 } };
    return fractions;
}

// The 0 at the front belongs to "Off", so code that divides by a step rate has to treat it apart.
// The slowest real entry is 0.0625, one step in 16 beats, or 4 bars of four beats.
const std::vector<float>& sequencerResolutionValues()
{
    static const std::vector<float> values { 0.0f, 0.0625f, 0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 16.0f, 32.0f };
    return values;
}

// The standard records are built first by the base class. A maximum passed to textRange has to
// agree with the table behind its text function, as nothing here checks it. Records not wrapped in
// cubic keep null converters. Each modulation stage gets its own destination record, so a
// destination position has a meaning only together with its stage.
Quessel2ParameterRanges::Quessel2ParameterRanges()
    : filterState (textRange (2.0f, filterStateText)),
      filter1Type (textRange (2.0f, filter1TypeText)),
      filter2Type (textRange (2.0f, filter2TypeText)),
      inputGain (-12.0f, 36.0f, ParameterUnit::Decibels),
      outputGain (-36.0f, 12.0f, ParameterUnit::Decibels),
      filterGain (-24.0f, 24.0f, ParameterUnit::Decibels, { ParameterFlags::DisplayPlain }),
      syncMode (textRange (2.0f, syncModeText)),
      syncRate (makeSyncRateRange()),
      timeShape (-0.95f, 0.95f, ParameterUnit::Decimal),
      lfoSmooth (0.0f, 500.0f, ParameterUnit::Milliseconds),
      freeRate (cubic ({ 0.015625f, 40.0f, ParameterUnit::Rate })),
      lfo1Destinations (makeDestinationRange (getModulationDestinationList (ModulatorStage::Lfo1))),
      lfo2Destinations (makeDestinationRange (getModulationDestinationList (ModulatorStage::Lfo2))),
      envelopeGain (-24.0f, 24.0f, ParameterUnit::Decibels),
      envelopeAttack (1.0f, 1000.0f, ParameterUnit::Milliseconds),
      envelopeRelease (5.0f, 1000.0f, ParameterUnit::Milliseconds),
      envelopeDestinations (makeDestinationRange (getModulationDestinationList (ModulatorStage::EnvelopeFollower))),
      sequencerResolution (makeResolutionRange()),
      stepCurve (0.0f, 4.0f, ParameterUnit::Integer, { ParameterFlags::Stepped }),
      sequencerDestinations (makeDestinationRange (getModulationDestinationList (ModulatorStage::Sequencer))),
      sequencerSmooth (cubic ({ 0.0f, 1000.0f, ParameterUnit::Milliseconds, { ParameterFlags::Stepped } }))
{
}

void Quessel2ParameterList::addParameter (int index, const std::string& identifier, const ParameterRange& range, float defaultValue,
                                          int displaySlots)
{
    registerParameter (new Parameter (index, identifier, range, defaultValue, displaySlots));
}

// Takes the limits directly for a parameter whose range no other one shares, and offers no text
// function or display slot count.
void Quessel2ParameterList::addChoiceParameter (int index, const std::string& identifier, float minimum, float maximum, float defaultValue,
                                                std::initializer_list<int> flagBits, float scale)
{
    registerParameter (new Parameter (index, identifier, minimum, maximum, defaultValue, flagBits, scale));
}

void Quessel2ParameterList::addSyncRateParameter (int index, const std::string& identifier, const SyncRateRange& range,
                                                  SyncFraction defaultFraction, int displaySlots)
{
    registerParameter (new SyncRateParameter (index, identifier, range, defaultFraction, displaySlots));
}

// Uses placeEntry instead of registerParameter, so the entry takes up a slot without joining the
// host parameters.
void Quessel2ParameterList::addDisplayParameter (int index, const std::string& identifier, int displaySlots)
{
    placeEntry (new ParameterUI (index, identifier, displaySlots));
}

Quessel2ParameterList::Quessel2ParameterList() : ParameterList (Quessel2ParameterIndex::NumParameters)
{
    namespace P = Quessel2ParameterIndex;
    // The records can be local because a parameter copies its record. The copy holds only the
    // pointer to a destination list, so that list has to outlive this constructor.
    const Quessel2ParameterRanges r;
    constexpr int stepped = ParameterFlags::Stepped;

    addParameter (P::InputGain, "InputGain", r.inputGain, 0.0f, 1);
    addDisplayParameter (P::InputMeter, "InputMeter", 2);
    addDisplayParameter (P::TableId, "TableId", 0);
    // percentScaled carries a scale of 0.01, while percent, used for the mixes, keeps 1; swapping
    // the two records changes the value's size by a factor of 100.
    addParameter (P::WaveshaperPosition, "WaveshaperPosition", r.percentScaled, 0.0f, 1);
    addParameter (P::WaveshaperFold, "WaveshaperFold", r.bipolarPercentScaled, 0.0f, 1);
    addParameter (P::FoldMode, "FoldMode", r.onOffStepped, 0.0f, 0);
    addParameter (P::DCBlockerState, "DCBlockerState", r.onOffStepped, 1.0f, 0);
    addParameter (P::HardClipState, "HardClipState", r.onOffStepped, 1.0f, 0);
    addParameter (P::OutputGain, "OutputGain", r.outputGain, 0.0f, 1);
    addDisplayParameter (P::OutputMeter, "OutputMeter", 2);
    addParameter (P::DryWet, "DryWet", r.percent, 100.0f, 1);

    addParameter (P::Filter1State, "Filter1State", r.filterState, 0.0f, 0);
    addParameter (P::Filter1Freq, "Filter1Freq", r.frequency, 40.0f, 1);
    addParameter (P::Filter1Res, "Filter1Res", r.decibels, -3.0f, 1);
    addParameter (P::Filter1Gain, "Filter1Gain", r.filterGain, 0.0f, 1);
    addParameter (P::Filter1Mix, "Filter1Mix", r.percent, 100.0f, 1);
    addParameter (P::Filter2State, "Filter2State", r.filterState, 0.0f, 0);
    addParameter (P::Filter2Freq, "Filter2Freq", r.frequency, 8000.0f, 1);
    addParameter (P::Filter2Res, "Filter2Res", r.decibels, -3.0f, 1);
    addParameter (P::Filter2Gain, "Filter2Gain", r.filterGain, 0.0f, 1);
    addParameter (P::Filter2Mix, "Filter2Mix", r.percent, 100.0f, 1);
    // The two types are registered after all other filter parameters, which puts them behind
    // Filter2Mix in host order.
    addParameter (P::Filter1Type, "Filter1Type", r.filter1Type, 0.0f, 0);
    addParameter (P::Filter2Type, "Filter2Type", r.filter2Type, 0.0f, 0);
    addDisplayParameter (P::FilterViewParameter, "FilterViewParameter", 0);

    // The two LFOs share one layout, 14 slots apart.
    for (int lfo = 0; lfo < 2; ++lfo)
    {
        // The start slot comes from the index enum, but the offsets below are fixed numbers. The
        // enum's layout has to match them: offsets 0 to 13 are all taken, each once.
        const int base = lfo == 0 ? P::Lfo1State : P::Lfo2State;
        const std::string prefix = lfo == 0 ? "Lfo1" : "Lfo2";
        const ParameterRange& destinations = lfo == 0 ? r.lfo1Destinations : r.lfo2Destinations;

        addParameter (base + 0, prefix + "State", r.onOffStepped, 0.0f, 0);
        addDisplayParameter (base + 1, prefix + "Meter", 1);
        addChoiceParameter (base + 2, prefix + "Waveform", 0.0f, 5.0f, 0.0f, { stepped }, 1.0f);
        addParameter (base + 3, prefix + "TimeShape", r.timeShape, 0.0f, 1);
        addParameter (base + 4, prefix + "SyncMode", r.syncMode, 0.0f, 0);
        addParameter (base + 5, prefix + "NoTriplets", r.onOffStepped, 0.0f, 0);
        addParameter (base + 6, prefix + "TimeOffset", r.percentScaled, 0.0f, 1);
        addParameter (base + 7, prefix + "FreeRate", r.freeRate, 1.0f, 1);
        // The default is given as a fraction, half a bar, and not as its position in the list,
        // which is 8.
        addSyncRateParameter (base + 8, prefix + "SyncRate", r.syncRate, { 1, 2 }, 1);
        addParameter (base + 9, prefix + "Smooth", r.lfoSmooth, 0.0f, 1);
        // Each amount is registered before its destination although its slot lies behind it: slot
        // 11 goes before slot 10, and 13 before 12. Sorting these lines by slot would change the
        // host order.
        addParameter (base + 11, prefix + "Amount1", r.bipolarPercent, 0.0f, 1);
        addParameter (base + 10, prefix + "Destination1", destinations, 0.0f, 0);
        addParameter (base + 13, prefix + "Amount2", r.bipolarPercent, 0.0f, 1);
        addParameter (base + 12, prefix + "Destination2", destinations, 0.0f, 0);
    }

    addParameter (P::EnvelopeFollowerState, "EnvelopeFollowerState", r.onOffStepped, 0.0f, 0);
    addDisplayParameter (P::EnvelopeFollowerMeter, "EnvelopeFollowerMeter", 1);
    addParameter (P::EnvelopeFollowerGain, "EnvelopeFollowerGain", r.envelopeGain, 0.0f, 1);
    addParameter (P::EnvelopeFollowerAttack, "EnvelopeFollowerAttack", r.envelopeAttack, 20.0f, 1);
    addParameter (P::EnvelopeFollowerRelease, "EnvelopeFollowerRelease", r.envelopeRelease, 200.0f, 1);
    addParameter (P::EnvelopeFollowerAmount1, "EnvelopeFollowerAmount1", r.bipolarPercent, 0.0f, 1);
    addParameter (P::EnvelopeFollowerDestination1, "EnvelopeFollowerDestination1", r.envelopeDestinations, 0.0f, 0);
    addParameter (P::EnvelopeFollowerAmount2, "EnvelopeFollowerAmount2", r.bipolarPercent, 0.0f, 1);
    addParameter (P::EnvelopeFollowerDestination2, "EnvelopeFollowerDestination2", r.envelopeDestinations, 0.0f, 0);

    addParameter (P::SequencerState, "SequencerState", r.onOffStepped, 0.0f, 0);
    // Position 5 is a quarter note, one step per beat.
    addParameter (P::SequencerResolution, "SequencerResolution", r.sequencerResolution, 5.0f, 0);
    addParameter (P::SequencerGridSnap, "SequencerGridSnap", r.onOffStepped, 0.0f, 0);
    addParameter (P::SequencerSmooth, "SequencerSmooth", r.sequencerSmooth, 0.0f, 0);
    addDisplayParameter (P::SequencerReset, "SequencerReset", 1);
    for (int k = 0; k < 16; ++k)
    {
        // Pads to two digits, so k = 8 gives "09" and k = 9 gives "10". The number is part of the
        // identifier.
        const std::string number = (k + 1 < 10 ? "0" : "") + std::to_string (k + 1);
        // Values and curves alternate, hence the stride of 2: k = 11 lands 22 slots after the
        // first step's value and is named SequencerStep12Value. Both records are Stepped, so these
        // 32 parameters need no smoothing buffers.
        addParameter (P::SequencerStep01Value + 2 * k, "SequencerStep" + number + "Value", r.unitIntervalStepped, 0.5f, 0);
        addParameter (P::SequencerStep01Curve + 2 * k, "SequencerStep" + number + "Curve", r.stepCurve, 0.0f, 0);
    }
    addDisplayParameter (P::SequencerFeedback, "SequencerFeedback", 2);
    // Counts steps from 1, so unlike the choice positions elsewhere its value is the length
    // itself; the default of 8 uses half of the 16 steps.
    addChoiceParameter (P::SequencerLength, "SequencerLength", 1.0f, 16.0f, 8.0f, { stepped }, 1.0f);
    addParameter (P::SequencerRandomness, "SequencerRandomness", r.percentScaled, 0.0f, 0);
    addParameter (P::SequencerAmount1, "SequencerAmount1", r.bipolarPercent, 0.0f, 1);
    addParameter (P::SequencerDestination1, "SequencerDestination1", r.sequencerDestinations, 0.0f, 0);
    addParameter (P::SequencerAmount2, "SequencerAmount2", r.bipolarPercent, 0.0f, 1);
    addParameter (P::SequencerDestination2, "SequencerDestination2", r.sequencerDestinations, 0.0f, 0);
}
