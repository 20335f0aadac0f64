// Writes the factory preset files and the USER directory's picture into resources/factory,
// through the library's own preset writer and parameter table, so that the files are exactly
// what a user's save would produce.
//
// usage: tarvel_preset_writer write|check <resources/factory folder> <generated Tables folder>
//   write: (re)writes Presets/*.tvprs and userPresetsImage.png
//   check: fails when a preset file differs from what write would produce, or a preset names
//          a table the table generator does not make

#include "FactoryPresetData.h"

#include "engine/parameters/Modulation.h"
#include "engine/parameters/Quessel2ParameterList.h"
#include "presets/Quessel2PresetParser.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <iostream>

namespace
{
// The state the host parameter tree would hold at the parameters' defaults: one child per host
// parameter, in the order of the identifiers.
juce::ValueTree makeDefaultState (const ParameterList& parameters)
{
    // Copies only the pointers, so sorting leaves the parameter list's own order alone.
    std::vector<Parameter*> sorted (parameters.registered.begin(), parameters.registered.end());
    std::sort (sorted.begin(), sorted.end(), [] (const Parameter* a, const Parameter* b)
               { return juce::String (a->identifier).compare (juce::String (b->identifier)) < 0; });

    juce::ValueTree state ("Parameters");
    for (const auto* parameter : sorted)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", juce::String (parameter->identifier), nullptr);
        child.setProperty ("value", parameter->defaultValue, nullptr);
        state.appendChild (child, nullptr);
    }
    return state;
}

// Turns a setting into the number stored in the state. A number must lie in the parameter's range,
// while a text is looked up among the destinations or, for a parameter without them, among its
// value texts. On false the caller must discard value, since an out-of-range number has already
// been copied into it.
bool resolveValue (const Parameter& parameter, const PresetSetting& setting, float& value)
{
    if (const auto* number = std::get_if<float> (&setting.value))
    {
        value = *number;
        // Both ends are allowed. A NaN fails the comparisons and is rejected too.
        return value >= parameter.minimum && value <= parameter.maximum;
    }

    const auto& wanted = std::get<std::string> (setting.value);
    if (parameter.destinations != nullptr)
    {
        const auto& list = parameter.destinations->destinations;
        // The value is the destination's position in the list, so a match on the third entry gives
        // 2. Reordering the list therefore changes the preset files produced.
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i].parameterID == wanted)
            {
                value = (float) i;
                return true;
            }
        }
        // An unknown ID ends here and is never tried as a value text.
        return false;
    }

    // Tries whole numbers only: a range of 0 to 3 asks for the texts of 0, 1, 2 and 3. If two
    // values share a text, the lower one wins.
    for (int u = (int) parameter.minimum; (float) u <= parameter.maximum; ++u)
    {
        if (parameter.getText ((float) u) == wanted)
        {
            value = (float) u;
            return true;
        }
    }
    return false;
}

// Builds one preset's complete text in memory without touching the preset folder, so write and
// check work from the same result. fileText is assigned only on success.
bool buildPreset (const FactoryPresetDefinition& definition, ParameterList& parameters, const juce::File& tables,
                  juce::String& fileText)
{
    // Each preset starts from fresh defaults, so no setting carries over from the one before.
    auto state = makeDefaultState (parameters);
    for (const auto& setting : definition.settings)
    {
        auto* parameter = parameters.findParameter (setting.identifier);
        float value = 0.0f;
        // The null test must come first, because resolveValue takes the parameter by reference.
        // The first bad setting abandons the whole preset.
        if (parameter == nullptr || ! resolveValue (*parameter, setting, value))
        {
            std::cerr << definition.name << ": bad setting " << setting.identifier << "\n";
            return false;
        }
        state.getChildWithProperty ("id", juce::String (setting.identifier)).setProperty ("value", value, nullptr);
    }

    const auto reference = TableReference::parse (juce::String (definition.table));
    // Only the file's existence is tested: "Basics/Cubic" needs Basics/Cubic.wav under the tables
    // folder.
    if (! tables.getChildFile (reference.category).getChildFile (reference.name + ".wav").existsAsFile())
    {
        std::cerr << definition.name << ": no factory table " << definition.table << "\n";
        return false;
    }

    // The parser's callback hands out a pointer to this local, so it must outlive every use of the
    // parser. Declaring it first ensures that.
    TableEntry entry { reference.category.toStdString(), reference.name.toStdString(), {}, false };
    Quessel2PresetParser parser (nullptr);
    parser.currentTableEntry = [&entry] { return &entry; };

    std::vector<juce::String> categories;
    for (const auto& category : definition.categories)
        categories.push_back (juce::String (category));

    std::unique_ptr<juce::XmlElement> element (parser.writePreset (state, &parameters, categories));
    juce::MemoryOutputStream out;
    element->writeTo (out);
    fileText = out.toString();
    return true;
}

// The USER directory's picture: a soft-clip curve over a folded wave, in the product's colours.
juce::Image drawUserPresetsImage()
{
    constexpr int size = 480;
    // The software image type keeps the drawing off the platform's native renderer. The image
    // starts out fully transparent.
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (image);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1c2030), 0.0f, 0.0f, juce::Colour (0xff0b0d14),
                                             (float) size, (float) size, false));
    g.fillAll();

    // Leaves a 60-pixel margin on every side of the 480-pixel image.
    const juce::Rectangle<float> area (60.0f, 60.0f, 360.0f, 360.0f);
    g.setColour (juce::Colour (0x22ffffff));
    // Nine lines each way, 45 pixels apart. Numbers 0 and 8 lie on the area's edges and number 4
    // on its centre axes.
    for (int i = 0; i <= 8; ++i)
    {
        const float t = (float) i / 8.0f;
        g.drawLine (area.getX() + t * area.getWidth(), area.getY(), area.getX() + t * area.getWidth(), area.getBottom(), 1.0f);
        g.drawLine (area.getX(), area.getY() + t * area.getHeight(), area.getRight(), area.getY() + t * area.getHeight(), 1.0f);
    }

    // Samples a shape at 241 points over x = -1...1 and maps it to the area. The y term is
    // subtracted because pixel rows grow downwards: y = 1 lands at 60, y = 0 at 240 and y = -1 at
    // 420.
    auto curve = [&area] (auto shape)
    {
        juce::Path path;
        for (int i = 0; i <= 240; ++i)
        {
            const float x = -1.0f + 2.0f * (float) i / 240.0f;
            const float y = shape (x);
            const juce::Point<float> p (area.getCentreX() + x * area.getWidth() * 0.5f,
                                        area.getCentreY() - y * area.getHeight() * 0.5f);
            if (i == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        return path;
    };

    g.setColour (juce::Colour (0x6645c8ff));
    // The factor 0.8 keeps the peaks 36 pixels inside the area's top and bottom.
    g.strokePath (curve ([] (float x) { return 0.8f * std::sin (juce::MathConstants<float>::pi * 2.5f * x); }),
                  juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (juce::Colour (0xffffb347));
    // Dividing by tanh (2) makes the curve end exactly at -1 and 1, in the area's corners. It is
    // drawn second so that it covers the wave.
    g.strokePath (curve ([] (float x) { return std::tanh (2.0f * x) / std::tanh (2.0f); }),
                  juce::PathStrokeType (9.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // A small figure in the lower right corner: the user's own presets.
    g.setColour (juce::Colour (0xffffb347));
    // Head and body share the centre line x = 370, with a gap of 6 pixels between them.
    g.fillEllipse (352.0f, 330.0f, 36.0f, 36.0f);
    g.fillRoundedRectangle (336.0f, 372.0f, 68.0f, 36.0f, 14.0f);
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4 || (juce::String (argv[1]) != "write" && juce::String (argv[1]) != "check"))
    {
        std::cerr << "usage: tarvel_preset_writer write|check <factory folder> <tables folder>\n";
        return 2;
    }

    const bool write = juce::String (argv[1]) == "write";
    // A relative argument is resolved against the working directory, and an absolute one is used
    // as it is.
    const juce::File factory (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File tables (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    const auto presetFolder = factory.getChildFile ("Presets");

    Quessel2ParameterList parameters;
    const auto& definitions = factoryPresetDefinitions();
    int failures = 0;
    juce::StringArray expectedFiles;

    for (const auto& definition : definitions)
    {
        juce::String text;
        if (! buildPreset (definition, parameters, tables, text))
        {
            ++failures;
            // Carries on so that one run reports every bad preset.
            continue;
        }

        const auto file = presetFolder.getChildFile (juce::String (definition.name) + ".tvprs");
        // Recorded before the file is written or compared, so a failure there is not reported
        // again as an unexpected file.
        expectedFiles.add (file.getFileName());
        if (write)
        {
            presetFolder.createDirectory();
            // The null line-ending argument stores the text unconverted, which the exact
            // comparison in check mode relies on.
            if (! file.replaceWithText (text, false, false, nullptr))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                ++failures;
            }
        }
        else if (! file.existsAsFile() || file.loadFileAsString() != text)
        {
            std::cerr << file.getFullPathName() << " is not what the preset writer produces\n";
            ++failures;
        }
    }

    // Looks for leftovers, such as the file of a renamed preset: write deletes them, check counts
    // each as a failure. Subfolders are not searched.
    for (const auto& entry : juce::RangedDirectoryIterator (presetFolder, false, "*.tvprs"))
    {
        if (! expectedFiles.contains (entry.getFile().getFileName()))
        {
            if (write)
                entry.getFile().deleteFile();
            else
            {
                std::cerr << "unexpected preset file " << entry.getFile().getFullPathName() << "\n";
                ++failures;
            }
        }
    }

    if (write)
    {
        juce::MemoryOutputStream png;
        juce::PNGImageFormat format;
        // The picture is encoded in memory first, so a failed encoding leaves the existing file
        // untouched.
        if (! format.writeImageToStream (drawUserPresetsImage(), png)
            || ! factory.getChildFile ("userPresetsImage.png").replaceWithData (png.getData(), png.getDataSize()))
        {
            std::cerr << "cannot write the user presets image\n";
            ++failures;
        }
    }

    // The first number counts all definitions, including those that failed.
    std::cout << definitions.size() << " factory presets " << (write ? "written" : "checked") << ", "
              << failures << " failures\n";
    // Exit code 1 means failed work, as distinct from 2 for wrong arguments.
    return failures == 0 ? 0 : 1;
}
