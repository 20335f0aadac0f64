/*
 * Turns a preset plist into a map of key to text and writes such a map into a plug-in's state XML.
 * Numbers are copied as they are. Choice text is turned into a position by asking the plug-in's
 * own parameter for its text at each step, with lastChoice giving the range to search.
 */
#include "PresetFileSupport.h"

#include "HostSupport.h"

std::map<juce::String, juce::String> readPresetFile (const juce::File& file)
{
    std::map<juce::String, juce::String> values;
    const auto xml = juce::XmlDocument::parse (file);
    auto* dict = xml != nullptr ? xml->getChildByName ("dict") : nullptr;
    if (dict == nullptr)
        return values;
    juce::String key;
    // Keys and values are siblings in a plist dict, so the last key seen names the value after it;
    // values of other types, such as arrays, are passed over.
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
    // Zero tells writePresetValues that the key has no choices to search, and it reports an error.
    return 0;
}

std::string writePresetValues (juce::AudioPluginInstance& plugin, juce::XmlElement& state,
                               const std::map<juce::String, juce::String>& values)
{
    for (const auto& [key, text] : values)
    {
        if (key == "Wavetable")
        {
            state.setAttribute ("Wavetable", text);
            continue;
        }
        auto* child = state.getChildByAttribute ("id", key);
        // Keys written before a failure stay in the state; nothing is rolled back.
        if (child == nullptr)
            return "unknown key " + key.toStdString();
        double plain = text.getDoubleValue();
        if (! text.containsOnly ("0123456789.-e+"))
        {
            // Saved as text: the choice whose host text it is.
            auto* p = findParameter (plugin, key);
            if (p == nullptr)
                return key.toStdString() + ": no such parameter";
            const int last = lastChoice (key);
            if (last <= 0)
                return key.toStdString() + ": not a choice saved as text";
            bool found = false;
            // getText takes a position from 0 to 1: with last = 2 the loop asks at 0, 0.5 and 1,
            // and a match at 0.5 stores 1. The first match ends the search.
            for (int i = 0; i <= last && ! found; ++i)
                if (p->getText ((float) i / (float) last, 1024) == text)
                {
                    plain = i;
                    found = true;
                }
            if (! found)
                return key.toStdString() + ": no choice " + text.toStdString();
        }
        child->setAttribute ("value", plain);
    }
    return {};
}
