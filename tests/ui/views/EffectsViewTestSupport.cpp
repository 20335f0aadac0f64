/*
 * Fills the parameter table that the effect view tests run on, and gives their fixture a mouse
 * gesture and picture output. The constructor gives each index from 0 to 46 one entry:
 * registerParameter for values with a range and a default, placeEntry for entries that only carry
 * display floats. The last constructor argument of either kind is the number of display floats, so
 * indices and counts must agree with the header.
 */
#include "EffectsViewTestSupport.h"

#include "engine/parameters/ParameterList.h"

// The base gets FxIndex::Count, so a new index needs an entry here as well as a place in the enum.
EffectsTestList::EffectsTestList() : TestParameterList (FxIndex::Count)
{
    using namespace FxIndex;
    for (int i = 0; i < 16; ++i)
        registerParameter (new Parameter (SeqStep0 + i, "SeqStep" + std::to_string (i), ParameterRange (0, 1, ParameterUnit::Decimal), 0.5f, 0));
    registerParameter (new Parameter (EnvAttack, "EnvAttack", ParameterRange (0, 100, ParameterUnit::Percent), 20, 1));
    registerParameter (new Parameter (EnvDecay, "EnvDecay", ParameterRange (0, 100, ParameterUnit::Percent), 40, 0));
    registerParameter (new Parameter (EnvSustain, "EnvSustain", ParameterRange (0, 100, ParameterUnit::Percent), 60, 0));
    registerParameter (new Parameter (EnvRelease, "EnvRelease", ParameterRange (0, 100, ParameterUnit::Percent), 50, 0));
    placeEntry (new ParameterUI (ScopeDisplay, "ScopeDisplay", 1));
    placeEntry (new ParameterUI (GrainDisplay, "GrainDisplay", 1));
    placeEntry (new ParameterUI (FireflyDisplay, "FireflyDisplay", 4));
    // The compressor's run is 2 + 2 + 1 = 5 floats. Tests index all five from CompDisplay's slot,
    // so no other display floats may come between these three entries.
    placeEntry (new ParameterUI (CompDisplay, "CompDisplay", 2));
    placeEntry (new ParameterUI (CompDisplay2, "CompDisplay2", 2));
    placeEntry (new ParameterUI (CompDisplay3, "CompDisplay3", 1));
    registerParameter (new Parameter (CompThreshold, "CompThreshold", ParameterRange (-60, 0, ParameterUnit::Decibels), -20, 0));
    registerParameter (new Parameter (CompSlope, "CompSlope", ParameterRange (0, 1, ParameterUnit::Decimal), 0.5f, 0));
    placeEntry (new ParameterUI (BandDisplay, "BandDisplay", 2));
    placeEntry (new ParameterUI (BandDisplay2, "BandDisplay2", 2));
    placeEntry (new ParameterUI (BandDisplay3, "BandDisplay3", 2));
    // Names stand in index order, because the loop adds i to LowLower.
    const char* const thresholds[] = { "LowLower", "LowUpper", "MidLower", "MidUpper", "HighLower", "HighUpper" };
    // Even offsets are lower thresholds at -40 dB, odd ones upper at -20 dB, so each band starts
    // with lower below upper: i = 2 is MidLower at -40.
    for (int i = 0; i < 6; ++i)
        registerParameter (new Parameter (LowLower + i, thresholds[i], ParameterRange (-60, 0, ParameterUnit::Decibels), i % 2 == 0 ? -40.0f : -20.0f, 0));
    registerParameter (new Parameter (PhaserMix, "PhaserMix", ParameterRange (0, 1, ParameterUnit::Decimal), 0.5f, 0));
    registerParameter (new Parameter (PhaserFrequency, "PhaserFrequency", ParameterRange (20, 20000, ParameterUnit::Frequency), 440, 0));
    registerParameter (new Parameter (ShapeDrive, "ShapeDrive", ParameterRange (-200, 200, ParameterUnit::Decimal), 0, 0));
    registerParameter (new Parameter (ShapeBias, "ShapeBias", ParameterRange (-2, 2, ParameterUnit::Decimal), 0, 0));
    registerParameter (new Parameter (TablePosition, "TablePosition", ParameterRange (0, 100, ParameterUnit::Percent), 0, 1));
    registerParameter (new Parameter (TableSecond, "TableSecond", ParameterRange (-100, 100, ParameterUnit::Decimal), 0, 1));
    registerParameter (new Parameter (MutableA, "MutableA", ParameterRange (0, 1, ParameterUnit::Decimal), 0.5f, 0));
    registerParameter (new Parameter (MutableB, "MutableB", ParameterRange (0, 1, ParameterUnit::Decimal), 0.5f, 0));
    registerParameter (new Parameter (MutableC, "MutableC", ParameterRange (0, 1, ParameterUnit::Decimal), 0.5f, 0));
    // Must stay the last entry with display floats, since its single float marks the end of the
    // storage.
    placeEntry (new ParameterUI (Tail, "Tail", 1));
}

// Sends a single drag event, already at the end point, so the handlers see no positions in
// between. The release carries the same button modifier as the press.
void EffectsViewTest::drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to, bool rightButton)
{
    const auto mods = juce::ModifierKeys (rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
    target.mouseDown (mouseEvent (target, from, mods));
    target.mouseDrag (mouseEvent (target, to, mods));
    target.mouseUp (mouseEvent (target, to, mods));
}

void writeViewPicture (const juce::Image& image, const juce::String& name)
{
    writePictureTo ("pictures/views", image, name);
}
