/*
 * Supplies the parameter list, mouse events and picture output shared by the pad tests. The events
 * carry positions in the target component's own coordinates.
 */
#include "PadViewTestSupport.h"

#include "engine/parameters/ParameterList.h"

// The ranges differ on purpose for the tests' arithmetic: plain 0 is the bottom of PadX but the
// middle of PadY and Resonance, so mixing up plain and normalised values shows. The last argument
// is 1 for PadX, Cutoff and Resonance, the same three whose display slots the stress test writes.
PadTestList::PadTestList() : TestParameterList (PadIndex::Count)
{
    using namespace PadIndex;
    registerParameter (new Parameter (PadX, "PadX", ParameterRange (0, 1, ParameterUnit::Decimal), 0.25f, 1));
    registerParameter (new Parameter (PadY, "PadY", ParameterRange (-10, 10, ParameterUnit::Decimal), 0, 0));
    registerParameter (
        new Parameter (Cutoff, "Cutoff", ParameterRange (20, 20000, ParameterUnit::Frequency, { ParameterFlags::LinearFrequency }), 1000, 1));
    registerParameter (new Parameter (Resonance, "Resonance", ParameterRange (-24, 24, ParameterUnit::Decibels), 0, 1));
    registerParameter (new Parameter (Hold, "Hold", ParameterRange (0, 1, ParameterUnit::Switch, { ParameterFlags::Stepped }), 1, 0));
    registerParameter (new Parameter (Freeze, "Freeze", ParameterRange (0, 1, ParameterUnit::Switch, { ParameterFlags::Stepped }), 0, 0));
    registerParameter (new Parameter (Amount, "Amount", ParameterRange (0, 1, ParameterUnit::Decimal), 0, 0));
}

juce::MouseEvent PadViewTest::left (juce::Component& target, juce::Point<float> position)
{
    return mouseEvent (target, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
}

juce::MouseEvent PadViewTest::right (juce::Component& target, juce::Point<float> position)
{
    return mouseEvent (target, position, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
}

void writePadPicture (const juce::Image& image, const juce::String& name)
{
    writePictureTo ("pictures/pads", image, name);
}
