/*
 * Builds the parameter table that the modulation view tests run on, and sends their pictures to
 * one folder. Each entry is registered under its ModIndex number, so the enum and this list have
 * to change together.
 */
#include "ModViewTestSupport.h"

#include "engine/parameters/ParameterList.h"

ModTestList::ModTestList() : TestParameterList (ModIndex::Count)
{
    using namespace ModIndex;
    // The bound is inclusive, which gives seventeen steps, 0 to 16.
    for (int i = 0; i <= 16; ++i)
        registerParameter (new Parameter (Step0 + i, "Step" + std::to_string (i), ParameterRange (0, 10, ParameterUnit::Decimal), 5, 0));
    registerParameter (new Parameter (Attack, "EnvAttack", ParameterRange (0, 100, ParameterUnit::Percent), 20, 1));
    registerParameter (new Parameter (Decay, "EnvDecay", ParameterRange (0, 100, ParameterUnit::Percent), 40, 0));
    registerParameter (new Parameter (Sustain, "EnvSustain", ParameterRange (0, 100, ParameterUnit::Percent), 60, 0));
    registerParameter (new Parameter (Release, "EnvRelease", ParameterRange (0, 100, ParameterUnit::Percent), 50, 0));
    registerParameter (new Parameter (Velocity, "EnvVelocity", ParameterRange (0, 1, ParameterUnit::Decimal), 0.5f, 0));
    // The last argument is the number of display floats: the firefly needs four.
    placeEntry (new ParameterUI (Scope, "Scope", 1));
    placeEntry (new ParameterUI (Grains, "Grains", 1));
    placeEntry (new ParameterUI (Firefly, "Firefly", 4));
}

void writeModPicture (const juce::Image& image, const juce::String& name)
{
    writePictureTo ("pictures/views-mod", image, name);
}
