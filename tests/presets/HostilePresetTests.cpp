#include "PresetTestSupport.h"
#include "support/Watchdog.h"
#include "support/ThreadCpuClock.h"

#include "engine/Quessel2DSPKernel.h"
#include "engine/Quessel2Processor.h"
#include "presets/Quessel2PresetManager.h"

#include <chrono>

#ifndef TARVEL_TEST_FACTORY_FOLDER
#error "The tests need the generated factory folder"
#endif

namespace
{
using namespace std::chrono_literals;

const juce::String marker = "MARKER-4711";

// A preset that names an external DTD and uses an entity only that DTD could define, in its
// categories, its table reference and a value.
juce::String presetNaming (const juce::String& systemId)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist SYSTEM \"" + systemId + "\">\n"
           "<plist version=\"1.0\"><dict><key>Categories</key><array><string>&m;</string></array>"
           "<key>Wavetable</key><string>&m;</string><key>DryWet</key><real>5</real></dict></plist>\n";
}

class HostilePresetFiles : public ::testing::Test
{
protected:
    std::unique_ptr<PresetManager> start()
    {
        const Watchdog watchdog (10s, "starting the preset manager");
        const auto begin = ThreadCpuClock::now();
        auto manager = startPresetManager (delegate);
        manager->checkCategories();  // what the background check does, here and now
        EXPECT_LT (ThreadCpuClock::now() - begin, 1s);
        return manager;
    }

    static bool mentionsMarker (const std::vector<juce::String>& texts)
    {
        return std::any_of (texts.begin(), texts.end(), [] (const juce::String& t) { return t.contains (marker); });
    }

    TemporaryFolders folders;
    FakePresetDelegate delegate;
};
} // namespace

// The parser never opens a file a preset names: neither an absolute nor a relative DTD path
// reaches its text into the categories, the table reference or the state; the preset is refused.
TEST_F (HostilePresetFiles, ExternalDtdIsNeverRead)
{
    const auto dtd = folders.presetsFolder().getChildFile ("marker.dtd");
    ASSERT_TRUE (folders.presetsFolder().createDirectory());
    ASSERT_TRUE (dtd.replaceWithText ("<!ENTITY m \"" + marker + "\">\n"));
    ASSERT_TRUE (folders.presetsFolder().getChildFile ("Absolute.tvprs").replaceWithText (presetNaming (dtd.getFullPathName())));
    ASSERT_TRUE (folders.presetsFolder().getChildFile ("Relative.tvprs").replaceWithText (presetNaming ("marker.dtd")));

    auto manager = start();
    const auto defaults = delegate.state.createCopy();
    for (const auto* name : { "ABSOLUTE", "RELATIVE" })
    {
        const Preset* listed = nullptr;
        for (auto* p : manager->presets)
            if (p->name == name)
                listed = p;
        ASSERT_NE (listed, nullptr) << name;
        EXPECT_FALSE (mentionsMarker (manager->getPresetCategories (listed))) << name;

        const Watchdog watchdog (10s, "loading a preset naming a DTD");
        EXPECT_FALSE (manager->selectPresetByName (name, true)) << name;
        EXPECT_TRUE (delegate.state.isEquivalentTo (defaults)) << name;
    }
}

// "/dev/zero" as the DTD (JUCE read it until memory ran out) and a processing instruction
// inside a value (JUCE looped on it for ever): start-up and loading return at once.
TEST_F (HostilePresetFiles, DevZeroDtdAndProcessingInstructionsReturnAtOnce)
{
    ASSERT_TRUE (folders.presetsFolder().createDirectory());
    ASSERT_TRUE (folders.presetsFolder().getChildFile ("Zero.tvprs").replaceWithText (presetNaming ("/dev/zero")));
    ASSERT_TRUE (folders.presetsFolder().getChildFile ("Pi.tvprs").replaceWithText (
        "<plist><dict><key>Categories</key><array><string><?pi?>x</string></array>"
        "<key>DryWet</key><real><?pi?>5</real></dict></plist>"));
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folders.presetsFolder().getChildFile ("Device.tvprs"), true));

    auto manager = start();
    const auto defaults = delegate.state.createCopy();
    {
        const Watchdog watchdog (10s, "loading hostile presets");
        const auto begin = ThreadCpuClock::now();
        EXPECT_FALSE (manager->selectPresetByName ("ZERO", true));
        EXPECT_FALSE (manager->selectPresetByName ("DEVICE", true));
        EXPECT_TRUE (delegate.state.isEquivalentTo (defaults));
        // Well-formed: it loads, the instruction dropped from the text around it.
        EXPECT_TRUE (manager->selectPresetByName ("PI", true));
        EXPECT_LT (ThreadCpuClock::now() - begin, 1s);
    }
    EXPECT_FLOAT_EQ (stateValue (delegate.state, "DryWet"), 5.0f);
}

// Through the product's processor: a preset that cannot be read leaves the parameters, the table
// and the current preset as the last good load left them.
TEST_F (HostilePresetFiles, UnreadablePresetKeepsParametersAndTable)
{
    FolderProvider::setOverrides ({ folders.root.getChildFile ("Documents"), juce::File (TARVEL_TEST_FACTORY_FOLDER),
                                    folders.root.getChildFile ("Config/QANDEL Tarvel.settings") });
    ASSERT_TRUE (folders.presetsFolder().createDirectory());
    const auto file = folders.presetsFolder().getChildFile ("Bad.tvprs");
    ASSERT_TRUE (file.replaceWithText ("<plist><dict><key>DryWet</key><real>5</real>"));

    Quessel2Processor processor;
    auto& manager = processor.getPresetManager();
    ASSERT_TRUE (manager.selectPresetByName ("8BIT MAKER", true));
    const auto table = processor.getKernel().currentTableIndex.load();
    ASSERT_GE (table, 0);
    const auto state = processor.parameters.copyState();
    auto* current = manager.currentPreset;

    for (const juce::String text : { "<plist><dict><key>DryWet</key><real>5</real>", "not a preset at all", "" })
    {
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_FALSE (manager.selectPresetByName ("BAD", true)) << text;
        EXPECT_TRUE (processor.parameters.copyState().isEquivalentTo (state)) << text;
        EXPECT_EQ (processor.getKernel().currentTableIndex.load(), table) << text;
        EXPECT_EQ (manager.currentPreset, current) << text;
    }
}
