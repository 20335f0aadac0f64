// A preset file as untrusted bytes: the parser reads it into a state whose values are all finite
// and in range (or refuses it), and the processor that takes that state makes finite audio.
#include "FuzzSupport.h"

#include "engine/Quessel2DSPKernel.h"
#include "platform/UntrustedXml.h"
#include "presets/Quessel2PresetManager.h"

#include <cstdint>
#include <map>

using fuzz::fail;

namespace
{
void checkState (const juce::ValueTree& state, const ParameterList& parameters)
{
    // One pass over the state's children: looking each parameter up would cost more than the
    // parser under test.
    static const auto byIdentifier = [&parameters]
    {
        std::map<juce::String, const Parameter*> map;
        for (auto* parameter : parameters.registered)
            map[juce::String (parameter->identifier)] = parameter;
        return map;
    }();

    for (const auto& child : state)
    {
        const auto found = byIdentifier.find (child.getProperty ("id").toString());
        if (found == byIdentifier.end())
            continue;
        const auto* parameter = found->second;
        // Parameters hold floats: a value clamped to a range end is written with six digits,
        // which reads back as the same float but not as the same double.
        const float value = (float) (double) child.getProperty ("value");
        if (! std::isfinite (value) || value < parameter->minimum || value > parameter->maximum)
        {
            std::fprintf (stderr, "%s = %.9g, range %.9g ... %.9g\n", parameter->identifier.c_str(), (double) value,
                          (double) parameter->minimum, (double) parameter->maximum);
            fail ("preset value outside its parameter's range");
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& env = fuzz::environment();
    auto& manager = env.processor->getPresetManager();
    auto& parameters = *env.processor->getKernel().parameterList;

    // The parser on the bytes as a preset file holds them: whatever it makes of them is a state
    // with every value finite and in range.
    const auto document = UntrustedXml::parse (data, size);
    const auto result = manager.parser->readPreset (manager.defaultState, document.get(), &parameters);
    checkState (result.state, parameters);
    PresetParser::readCategories (document.get());
    manager.parser->readPackInfo (document.get());

    // What the manager then applies to the processor (the table the preset names is left out: a
    // file load per input would slow fuzzing down a hundredfold, and the table loader has its
    // own target). The loading of files through the manager is covered by the unit tests.
    if (! result.isPreset)
        return 0;
    env.processor->loadPresetState (result.state);
    env.checkParameters();
    env.processAndCheck();
    return 0;
}
