/*
 * Converts between a state tree, whose children carry an "id" and a "value", and an XML property
 * list, whose dict holds each key followed by its value element. Reading walks the dict once,
 * remembers the last key seen and applies the values to a copy of the state; writing walks the
 * state's children and appends pairs of key and value. Both look up the registered parameter,
 * which tells whether a string in the file is a destination name or a display text. Pack
 * descriptions and categories are read by the same kind of walk.
 */
#include "presets/PresetParser.h"

#include "engine/parameters/Modulation.h"
#include "engine/parameters/ParameterList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>

namespace
{
// The text of an element is the text of its first child; elements without one have none.
bool getElementText (const juce::XmlElement& element, juce::String& text)
{
    // An empty element has no child and yields false, which the callers take as nothing to apply.
    const auto* first = element.getFirstChildElement();
    if (first == nullptr || ! first->isTextElement())
        return false;
    text = first->getText();
    return text.isNotEmpty();
}

const juce::Identifier& idProperty()
{
    // Constructing an Identifier searches JUCE's shared string pool, so it is done once rather
    // than for each child of a state.
    static const juce::Identifier id ("id");
    return id;
}

const juce::Identifier& valueProperty()
{
    static const juce::Identifier value ("value");
    return value;
}

// The registered parameters by identifier, the first of each identifier winning, as a walk of
// the list would find it. Built once per file read or written, so that the cost of a file is
// linear in its size, whatever the number of parameters.
class RegisteredIndex
{
public:
    explicit RegisteredIndex (const ParameterList* parameters)
    {
        if (parameters == nullptr)
            return;
        byIdentifier.reserve (parameters->registered.size());
        // emplace leaves an existing entry alone, which is what makes the first one win. The index
        // keeps the list's raw pointers, so it must not outlive the parameters.
        for (auto* p : parameters->registered)
            if (p != nullptr)
                byIdentifier.emplace (p->identifier, p);
    }

    Parameter* find (const juce::String& identifier) const
    {
        if (byIdentifier.empty())
            return nullptr;
        const auto found = byIdentifier.find (identifier.toStdString());
        return found != byIdentifier.end() ? found->second : nullptr;
    }

private:
    std::unordered_map<std::string, Parameter*> byIdentifier;
};

// The children of a state tree by their "id" property, the first child of each id winning.
class StateIndex
{
public:
    explicit StateIndex (const juce::ValueTree& state)
    {
        const int count = state.getNumChildren();
        byIdentifier.reserve ((size_t) count);
        for (int i = 0; i < count; ++i)
        {
            auto child = state.getChild (i);
            // A ValueTree is a handle to a shared node, so the child kept here is the tree's own,
            // and setValue changes the tree this index was built from.
            byIdentifier.emplace (child.getProperty (idProperty()).toString(), child);
        }
    }

    // Sets the value of the child with this id; an id the state lacks changes nothing.
    void setValue (const juce::String& identifier, const juce::String& text)
    {
        const auto found = byIdentifier.find (identifier);
        if (found != byIdentifier.end())
            found->second.setProperty (valueProperty(), text, nullptr);
    }

private:
    struct Hash
    {
        size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
    };
    std::unordered_map<juce::String, juce::ValueTree, Hash> byIdentifier;
};

const juce::XmlElement* firstChildTag (const juce::XmlElement& root)
{
    // Text between tags is a child node too, so the first child need not be an element with a tag.
    for (auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (! child->isTextElement())
            return child;
    return nullptr;
}

// The dict of a property list: the first element inside the "plist" root, when it is a "dict".
// Anything else is not a preset file, however well-formed.
const juce::XmlElement* findDict (const juce::XmlElement* document)
{
    if (document == nullptr || ! document->hasTagName ("plist"))
        return nullptr;
    const auto* dict = firstChildTag (*document);
    return dict != nullptr && dict->hasTagName ("dict") ? dict : nullptr;
}

std::vector<std::string> destinationIdentifiers (const ModulationDestinationList& list)
{
    std::vector<std::string> ids;
    ids.reserve (list.destinations.size());
    // Order matters: an identifier's position here is the number the state holds for that
    // destination.
    for (const auto& destination : list.destinations)
        ids.push_back (destination.parameterID);
    return ids;
}

// A number read from a preset: "nan", "inf" and unreadable text keep the state's value (the
// default); a value outside the parameter's range, a destination past its list included, is
// clamped to the range.
void setNumericValue (StateIndex& state, const Parameter* parameter, const juce::String& key, const juce::String& text)
{
    // Trimmed because from_chars does not skip leading white space.
    const std::string digits = text.trim().toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars (digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character it cannot use, so the whole text must have been
    // consumed: "0,5" stops at the comma and is refused instead of being read as 0.
    if (error != std::errc() || end != digits.data() + digits.size() || ! std::isfinite (value))
        return;
    // With a range of 0 to 1, "1.7" is stored as "1". A key that is not registered has no range,
    // so its number goes to the state unclamped, if the state has such a child.
    if (parameter != nullptr)
        value = std::clamp (value, (double) parameter->minimum, (double) parameter->maximum);
    state.setValue (key, PresetParser::formatReal ((float) value));
}
} // namespace

juce::String PresetParser::formatReal (float value)
{
    char buffer[64] {};
    // to_chars writes no terminating zero, so the length is taken from result.ptr. Six significant
    // digits with sign and exponent, as in "-1.17549e-38", are far shorter than the buffer.
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer) - 1, (double) value,
                                       std::chars_format::general, 6);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

PresetLoadResult PresetParser::readPreset (juce::ValueTree state, const juce::XmlElement* document,
                                           ParameterList* parameters)
{
    PresetLoadResult result;
    // Copied before the document is looked at, so the caller's tree stays untouched and a refused
    // document still yields a complete state.
    result.state = state.createCopy();

    auto* dict = findDict (document);
    if (dict == nullptr)
        return result;
    // The dict alone decides this: an empty one is still a preset, which changes nothing.
    result.isPreset = true;

    const RegisteredIndex registered (parameters);
    // This must index the copy, not the state passed in, because the values are written through
    // it.
    StateIndex stateChildren (result.state);
    juce::String key;
    for (auto* element = dict->getFirstChildElement(); element != nullptr; element = element->getNextElement())
    {
        if (element->isTextElement())
            continue;

        juce::String text;
        if (! getElementText (*element, text))
            continue;

        const auto tag = element->getTagName();
        if (tag == "key")
        {
            // The key stays in force until the next key element, which is how it is paired with
            // the value after it. Tags not handled below, such as the categories' array, have no
            // effect here.
            key = text;
        }
        else if (tag == "real" || tag == "integer")
        {
            setNumericValue (stateChildren, registered.find (key), key, text);
        }
        else if (tag == "string")
        {
            // Extras are collected before the parameter lookup, since an extra key need not be a
            // registered parameter. A repeated key keeps its last value.
            for (const auto& extraKey : extraKeys)
                if (extraKey == key)
                    result.extras[key] = text;

            auto* parameter = registered.find (key);
            if (parameter == nullptr)
                continue;

            if (parameter->destinations != nullptr)
            {
                const auto ids = destinationIdentifiers (*parameter->destinations);
                const auto wanted = text.toStdString();
                // With the identifiers a, b and c, the text "b" stores 1. A name that is not in
                // the list leaves the state's value as it was.
                for (size_t position = 0; position < ids.size(); ++position)
                {
                    if (ids[position] == wanted)
                    {
                        stateChildren.setValue (key, juce::String ((int) position));
                        break;
                    }
                }
            }
            else if ((parameter->flags & ParameterFlags::SavedAsText) != 0)
            {
                const auto wanted = text.toStdString();
                int number = 0;
                // writePreset saves the text getText gives for a whole step, so trying each step
                // finds the number again: with a range of 0 to 3 and the text of step 2, the loop
                // stops at 2. The first match wins, and a text that matches no step stores 0.
                for (int u = (int) parameter->minimum; (float) u <= parameter->maximum; ++u)
                {
                    if (parameter->getText ((float) u) == wanted)
                    {
                        number = u;
                        break;
                    }
                }
                stateChildren.setValue (key, juce::String (number));
            }
        }
    }
    return result;
}

juce::XmlElement* PresetParser::writePreset (juce::ValueTree state, ParameterList* parameters,
                                             std::vector<juce::String> categories)
{
    auto* plist = new juce::XmlElement ("plist");
    plist->setAttribute ("version", "1.0");
    // Child elements belong to their parent, so deleting the plist frees the whole tree, entries
    // added by subclasses included.
    auto* dict = plist->createNewChildElement ("dict");

    if (! categories.empty())
    {
        dict->createNewChildElement ("key")->addTextElement ("Categories");
        auto* array = dict->createNewChildElement ("array");
        // Lower-casing happens only on writing; readCategories returns the text as it finds it.
        for (const auto& category : categories)
            array->createNewChildElement ("string")->addTextElement (category.toLowerCase());
    }

    // An override has to append each key before its value, since the readers join a value to the
    // last key seen.
    writeExtraEntries (dict);

    const RegisteredIndex registered (parameters);
    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        const auto child = state.getChild (i);
        const auto identifier = child.getProperty (idProperty()).toString();
        const auto& value = child.getProperty (valueProperty());
        // A value stored by readPreset is text, which the conversion parses back into a number. A
        // child without a value is written as 0.
        juce::String text = formatReal ((float) (double) value);
        juce::String tag = "real";

        if (auto* parameter = registered.find (identifier))
        {
            const int v = (int) value;
            if (parameter->destinations != nullptr)
            {
                // A destination outside its list is not expected (the range keeps it inside);
                // such a value stays a number rather than reading past the list.
                const auto ids = destinationIdentifiers (*parameter->destinations);
                if (v >= 0 && (size_t) v < ids.size())
                {
                    text = juce::String (ids[(size_t) v]);
                    tag = "string";
                }
            }
            else if ((parameter->flags & ParameterFlags::SavedAsText) != 0)
            {
                // v has lost its fraction, so the text is that of a whole step: 2.9 is saved as
                // the text of step 2.
                text = juce::String (parameter->getText ((float) v));
                tag = "string";
            }
        }

        dict->createNewChildElement ("key")->addTextElement (identifier);
        dict->createNewChildElement (tag)->addTextElement (text);
    }

    return plist;
}

// The three hooks do nothing here, so the class works as it is for a product without extra
// entries, and an override need not call the base.
void PresetParser::writeExtraEntries (juce::XmlElement*) {}

void PresetParser::addStateExtras (juce::ValueTree&) {}

void PresetParser::readStateExtras (juce::XmlElement*) {}

PackInfo PresetParser::readPackInfo (const juce::XmlElement* document)
{
    PackInfo info;
    info.kind = DirectoryKind::Pack;

    auto* dict = findDict (document);
    // A document that is not a property list gives the same result as one without known keys: kind
    // Pack, no marker and the other fields empty.
    if (dict == nullptr)
        return info;

    bool hasDesktopDescription = false;
    juce::String key;
    for (auto* element = dict->getFirstChildElement(); element != nullptr; element = element->getNextElement())
    {
        juce::String text;
        if (element->isTextElement() || ! getElementText (*element, text))
            continue;

        if (element->hasTagName ("key"))
        {
            key = text;
            // The presence of the key is enough; the value after it is not looked at.
            if (key == "QandelPack")
                info.hasPackMarker = true;
        }
        else if (element->hasTagName ("string"))
        {
            if (key == "PackName")
                info.name = text;
            else if (key == "PackDescription_desktop")
            {
                // The desktop text wins in either order: coming second it overwrites the general
                // one, coming first it sets the flag that keeps the general one out.
                info.description = text;
                hasDesktopDescription = true;
            }
            else if (key == "PackDescription" && ! hasDesktopDescription)
                info.description = text;
            else if (key == "WebURL")
                info.webLink = juce::URL (text);
        }
    }
    return info;
}

std::vector<juce::String> PresetParser::readCategories (const juce::XmlElement* document)
{
    std::vector<juce::String> categories;
    auto* dict = findDict (document);
    if (dict == nullptr)
        return categories;

    juce::String key;
    for (auto* element = dict->getFirstChildElement(); element != nullptr; element = element->getNextElement())
    {
        if (element->isTextElement())
            continue;

        if (element->hasTagName ("key"))
        {
            juce::String text;
            if (getElementText (*element, text))
                key = text;
        }
        else if (element->hasTagName ("array") && key == "Categories")
        {
            // The tag of an item is not checked: an element with text counts as a category, and an
            // empty one is dropped.
            for (auto* item = element->getFirstChildElement(); item != nullptr; item = item->getNextElement())
            {
                juce::String text;
                if (! item->isTextElement() && getElementText (*item, text))
                    categories.push_back (text);
            }
            // The first Categories array ends the search, so the parameters after it are not
            // walked and a second such array is ignored.
            break;
        }
    }
    return categories;
}
