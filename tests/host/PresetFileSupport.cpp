#include "PresetFileSupport.h"

std::map<juce::String, juce::String> readPresetFile (const juce::File& file)
{
    std::map<juce::String, juce::String> values;
    const auto xml = juce::XmlDocument::parse (file);
    auto* dict = xml != nullptr ? xml->getChildByName ("dict") : nullptr;
    if (dict == nullptr)
        return values;
    juce::String key;
    for (auto* child : dict->getChildIterator())
    {
        if (child->hasTagName ("key"))
            key = child->getAllSubText();
        else if (child->hasTagName ("real") || child->hasTagName ("string"))
            values[key] = child->getAllSubText();
    }
    return values;
}

int lastChoice (const juce::String& id)
{
    if (id.endsWith ("State") || id.endsWith ("Type") || id.endsWith ("SyncMode"))
        return 2;
    if (id.endsWith ("SyncRate"))
        return 20;
    if (id.startsWith ("Lfo1Destination"))
        return 13;
    if (id.startsWith ("Lfo2Destination"))
        return 20;
    if (id.startsWith ("EnvelopeFollowerDestination"))
        return 27;
    if (id.startsWith ("SequencerDestination"))
        return 32;
    return 0;
}
