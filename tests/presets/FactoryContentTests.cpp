/*
 * Checks the shipped factory content from both ends: the preset archive compiled into the program
 * and the wavetable files in the folder the build names. The preset test joins the two, since it
 * loads each archived preset through a real manager and follows the table reference that comes
 * back to a wav on disk. The other tests look at the archive's layout, at every table's length and
 * sample values, and at the shape of one particular curve.
 */
#include "PresetTestSupport.h"

#include "presets/FactoryResources.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <set>

#ifndef TARVEL_TEST_FACTORY_FOLDER
 #error "the build passes the generated factory folder"
#endif

namespace
{
const juce::File factoryTables { juce::String (TARVEL_TEST_FACTORY_FOLDER) + "/Tables" };

// Keeps the extras of the latest load, which is how the preset test gets at the table reference.
// Each load replaces the whole map, so a preset without a "Wavetable" entry cannot pass on the one
// before it.
struct RecordingManager : PresetManager
{
    RecordingManager()
        : PresetManager ("tvprs", FactoryResources::factoryPresetArchive, FactoryResources::factoryPresetArchiveSize,
                         "Default", new Quessel2PresetParser (nullptr))
    {
    }

    void presetLoaded (Preset*, PresetLoadResult result) override { lastExtras = result.extras; }

    std::map<juce::String, juce::String> lastExtras;
};

std::unique_ptr<juce::AudioFormatReader> openTable (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader takes over the released stream; the true has it deleted even when no reader can
    // be made, and the result is then null.
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}
} // namespace

TEST (FactoryContent, ArchiveLayoutPutsFoldersBeforeFiles)
{
    // The false leaves the archive bytes uncopied. The zip reads through this stream, so the
    // stream is declared first and outlives it.
    juce::MemoryInputStream stream (FactoryResources::factoryPresetArchive, FactoryResources::factoryPresetArchiveSize, false);
    juce::ZipFile zip (stream);
    // Two folder entries and 37 presets, the same 37 the next test counts.
    ASSERT_EQ (zip.getNumEntries(), 39);
    EXPECT_EQ (zip.getEntry (0)->filename, "Presets/");
    EXPECT_EQ (zip.getEntry (1)->filename, "Presets/Factory/");
    for (int i = 2; i < zip.getNumEntries(); ++i)
    {
        EXPECT_TRUE (zip.getEntry (i)->filename.startsWith ("Presets/Factory/"));
        EXPECT_TRUE (zip.getEntry (i)->filename.endsWith (".tvprs"));
    }
}

TEST (FactoryContent, EveryPresetIsValidDistinctAndNamesAFactoryTable)
{
    // Locals go in reverse order, so the manager is destroyed before the delegate and the folders.
    TemporaryFolders folders;
    FakePresetDelegate delegate;
    RecordingManager manager;
    delegate.manager = &manager;
    manager.init (&delegate, nullptr, makeHostState (delegate.parameters));

    // Compared as exact text: another spelling or case fails.
    const std::set<juce::String> allowedCategories { "soft", "hard", "textured", "experimental", "rythmic", "utils", "sequence" };
    std::set<juce::String> knownKeys { "Categories", "Wavetable" };
    for (const auto* p : delegate.parameters.registered)
        knownKeys.insert (juce::String (p->identifier));

    std::set<juce::String> signatures;
    int checked = 0;
    for (auto* preset : manager.presets)
    {
        if (preset->kind != PresetKind::Archive)
            continue;
        SCOPED_TRACE (preset->name.toStdString());

        // The file itself: a plist dict whose keys are all known.
        std::unique_ptr<juce::InputStream> entry (manager.factoryArchive->createStreamForEntry (preset->archiveIndex));
        const auto text = entry->readEntireStreamAsString();
        auto root = juce::parseXML (text);
        ASSERT_NE (root, nullptr);
        ASSERT_TRUE (root->hasTagName ("plist"));
        auto* dict = root->getChildByName ("dict");
        ASSERT_NE (dict, nullptr);
        for (auto* key : dict->getChildWithTagNameIterator ("key"))
            EXPECT_EQ (knownKeys.count (key->getAllSubText()), 1u) << key->getAllSubText();

        EXPECT_GE (preset->categories.size(), 1u);
        EXPECT_LE (preset->categories.size(), 3u);
        for (const auto& category : preset->categories)
            EXPECT_EQ (allowedCategories.count (category), 1u) << category;

        // Everything below reads what this load left behind: the manager's extras and the
        // delegate's state.
        ASSERT_TRUE (manager.loadPreset (preset));
        ASSERT_EQ (manager.lastExtras.count ("Wavetable"), 1u);
        const auto reference = TableReference::parse (manager.lastExtras["Wavetable"]);
        EXPECT_TRUE (reference.category.isNotEmpty());
        // Category "Basics" with name "Soft Clip 1" must lead to Tables/Basics/Soft Clip 1.wav.
        EXPECT_TRUE (factoryTables.getChildFile (reference.category).getChildFile (reference.name + ".wav").existsAsFile())
            << manager.lastExtras["Wavetable"];

        // Every value the preset sets lies in its parameter's range.
        for (int i = 0; i < delegate.state.getNumChildren(); ++i)
        {
            const auto child = delegate.state.getChild (i);
            const auto* parameter = delegate.parameters.findParameter (child.getProperty ("id").toString().toStdString());
            ASSERT_NE (parameter, nullptr);
            const auto value = (float) child.getProperty ("value");
            EXPECT_GE (value, parameter->minimum) << parameter->identifier;
            EXPECT_LE (value, parameter->maximum) << parameter->identifier;
        }

        EXPECT_FALSE (delegate.state.isEquivalentTo (manager.defaultState));
        // The table is part of the signature, so presets with equal parameters but different
        // tables count as distinct.
        const auto signature = delegate.state.toXmlString() + manager.lastExtras["Wavetable"];
        EXPECT_TRUE (signatures.insert (signature).second) << "same sound as another preset";
        ++checked;
    }
    // Without this count, a list holding no archive presets would pass.
    EXPECT_EQ (checked, 37);
}

TEST (FactoryContent, TablesAreWholeFramesInCategoryFolders)
{
    int tables = 0;
    for (const auto& categoryEntry : juce::RangedDirectoryIterator (factoryTables, false, "*", juce::File::findDirectories))
    {
        for (const auto& fileEntry : juce::RangedDirectoryIterator (categoryEntry.getFile(), false, "*.wav", juce::File::findFiles))
        {
            SCOPED_TRACE (fileEntry.getFile().getFullPathName().toStdString());
            auto reader = openTable (fileEntry.getFile());
            ASSERT_NE (reader, nullptr);
            const auto length = reader->lengthInSamples;
            // A length of 4096 is two frames; 5000 leaves 904 samples over and fails. Zero also
            // divides evenly, so the minimum of one frame is what catches an empty file.
            EXPECT_EQ (length % 2048, 0);
            EXPECT_GE (length / 2048, 1);
            EXPECT_LE (length / 2048, 256);

            juce::AudioBuffer<float> samples (1, (int) length);
            ASSERT_TRUE (reader->read (&samples, 0, (int) length, 0, true, false));
            for (int i = 0; i < (int) length; ++i)
            {
                const float v = samples.getSample (0, i);
                ASSERT_TRUE (std::isfinite (v));
                // The margin allows for float rounding at full scale.
                ASSERT_LE (std::fabs (v), 1.0f + 1e-6f);
            }
            ++tables;
        }
    }
    // An empty or missing folder would otherwise pass with nothing checked.
    EXPECT_GE (tables, 10);
}

TEST (FactoryContent, DefaultTableIsASoftClipCurve)
{
    auto reader = openTable (factoryTables.getChildFile ("Basics/Soft Clip 1.wav"));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, 2048);
    juce::AudioBuffer<float> frame (1, 2048);
    ASSERT_TRUE (reader->read (&frame, 0, 2048, 0, true, false));
    const float* y = frame.getReadPointer (0);

    EXPECT_NEAR (y[0], -1.0f, 1e-3f);
    EXPECT_NEAR (y[2047], 1.0f, 1e-3f);
    for (int i = 0; i < 2048; ++i)
    {
        // Maps index 0 to -1 and 2047 to 1. Zero falls between samples 1023 and 1024, so i and
        // 2047 - i are mirror images.
        const double x = (i - 1023.5) / 1023.5;
        EXPECT_NEAR (y[i], -y[2047 - i], 1e-6) << i;      // odd: no DC, symmetric harmonics
        if (i > 0)
        {
            EXPECT_GT (y[i], y[i - 1]) << i;              // monotonic: no folding
        }
        EXPECT_GE (std::fabs (y[i]) + 1e-6, std::fabs (x)) << i;  // lifts quiet parts, rounds the top
    }
    // The slope flattens towards the ends: the curve bends smoothly instead of clipping.
    const double centreSlope = (y[1030] - y[1017]) / (13.0 / 1023.5);
    // Both slopes span 13 steps, the first centred on 1023.5 and this one ending at the last
    // sample. A straight line would give 1 for both and fail both limits.
    const double edgeSlope = (y[2047] - y[2034]) / (13.0 / 1023.5);
    EXPECT_GT (centreSlope, 1.5);
    EXPECT_LT (edgeSlope, 0.5);
}
