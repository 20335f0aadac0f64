// A preset file as untrusted bytes: the parser reads it into a state whose values are all finite
// and in range (or refuses it), and loading it through the preset manager leaves a processor
// whose next block of audio is finite.
#include "FuzzSupport.h"

#include "engine/Quessel2DSPKernel.h"
#include "platform/UntrustedXml.h"
#include "presets/Quessel2PresetManager.h"

#include <cstdint>

using fuzz::fail;

namespace
{
void checkState (const juce::ValueTree& state, const ParameterList& parameters)
{
    for (auto* parameter : parameters.registered)
    {
        const auto child = state.getChildWithProperty ("id", juce::String (parameter->identifier));
        if (! child.isValid())
            continue;
        const double value = child.getProperty ("value");
        if (! std::isfinite (value) || value < parameter->minimum || value > parameter->maximum)
            fail ("preset value outside its parameter's range");
    }
}
} // namespace



extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& env = fuzz::environment();
    auto& manager = env.processor->getPresetManager();
    auto& parameters = *env.processor->getKernel().parameterList;

    // The parser alone, on the bytes as a preset file holds them.
    {
        const auto document = UntrustedXml::parse (data, size);
        const auto result = manager.parser->readPreset (manager.defaultState, document.get(), &parameters);
        checkState (result.state, parameters);
        PresetParser::readCategories (document.get());
        manager.parser->readPackInfo (document.get());
    }

    // The same bytes as a user preset file, loaded through the manager.
    const auto file = env.root.getChildFile ("fuzz.tvprs");
    if (! file.replaceWithData (data, size))
        fail ("cannot write the preset file");
    std::unique_ptr<Preset> preset (Preset::createUserPreset (file.getFullPathName(), "FUZZ", manager.userDirectory, {}));
    manager.loadPreset (preset.get());
    if (manager.currentPreset == preset.get())
        manager.currentPreset = nullptr;
    if (manager.selectedPreset == preset.get())
        manager.selectedPreset = nullptr;

    env.checkParameters();
    env.processAndCheck();
    return 0;
}
