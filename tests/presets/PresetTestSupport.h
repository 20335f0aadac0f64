#pragma once

#include "engine/parameters/Modulation.h"
#include "engine/parameters/Quessel2ParameterList.h"
#include "platform/FolderProvider.h"
#include "platform/SettingsStore.h"
#include "presets/FactoryResources.h"
#include "presets/PresetManager.h"
#include "presets/Quessel2PresetParser.h"
#include "support/UniqueFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

// A temporary home for one test: documents, factory and settings locations all point into it,
// so nothing outside it is read or written.
struct TemporaryFolders
{
    TemporaryFolders()
    {
        root.createDirectory();
        FolderProvider::setOverrides ({ root.getChildFile ("Documents"), root.getChildFile ("Factory"),
                                        root.getChildFile ("Config/QANDEL Tarvel.settings") });
    }

    ~TemporaryFolders()
    {
        FolderProvider::clearOverrides();
        root.deleteRecursively();
    }

    juce::File userFolder() const { return root.getChildFile ("Documents/QANDEL/QANDEL Tarvel"); }
    juce::File presetsFolder() const { return userFolder().getChildFile ("Presets"); }

    juce::File root { makeUniqueTemporaryFolder ("tarvel-presets-test") };
};

// The state tree the host parameter tree holds: one "PARAM" child per host parameter, ordered
// by identifier, with the plain default value.
inline juce::ValueTree makeHostState (const ParameterList& parameters)
{
    std::vector<std::string> ids;
    for (const auto* p : parameters.registered)
        ids.push_back (p->identifier);
    std::sort (ids.begin(), ids.end());

    juce::ValueTree state ("Parameters");
    for (const auto& id : ids)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", juce::String (id), nullptr);
        child.setProperty ("value", parameters.findParameter (id)->defaultValue, nullptr);
        state.appendChild (child, nullptr);
    }
    return state;
}

inline float stateValue (const juce::ValueTree& state, const juce::String& id)
{
    return (float) state.getChildWithProperty ("id", id).getProperty ("value");
}

inline void setStateValue (juce::ValueTree& state, const juce::String& id, float value)
{
    state.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);
}

// Stands in for the processor: keeps a parameter state built on the product's parameter table
// and the favourites in a real settings file.
class FakePresetDelegate : public PresetManagerDelegate
{
public:
    FakePresetDelegate() : state (makeHostState (parameters)) {}

    void loadPresetState (juce::ValueTree newState) override
    {
        ++loadCount;
        state = newState.createCopy();
    }

    void saveFavourites (juce::String text) override
    {
        updateFavourites ([text] (const juce::String&) { return text; });
    }

    juce::Result updateFavourites (const std::function<juce::String (const juce::String& stored)>& merge) override
    {
        return SettingsStore::update (FolderProvider::getSettingsFile(), [&merge] (juce::StringPairArray& values)
                                      { values.set ("favorites", merge (values["favorites"])); });
    }

    void loadFavourites() override
    {
        if (manager == nullptr)
            return;
        const auto stored = SettingsStore::read (FolderProvider::getSettingsFile());
        if (stored.values.containsKey ("favorites"))
            manager->loadFavourites (stored.values["favorites"]);
    }

    ParameterList* getParameterList() override { return &parameters; }
    juce::ValueTree copyState() override { return state.createCopy(); }

    Quessel2ParameterList parameters;
    juce::ValueTree state;
    PresetManager* manager = nullptr;
    int loadCount = 0;
};

// A plain preset manager with the factory archive, started on the delegate's parameter state.
inline std::unique_ptr<PresetManager> startPresetManager (FakePresetDelegate& delegate)
{
    auto manager = std::make_unique<PresetManager> ("tvprs", FactoryResources::factoryPresetArchive,
                                                    FactoryResources::factoryPresetArchiveSize, "Default", new Quessel2PresetParser (nullptr));
    delegate.manager = manager.get();
    manager->init (&delegate, nullptr, makeHostState (delegate.parameters));
    return manager;
}

// A preset file holding only one category, as another process might write it.
inline void writeCategoryPreset (const juce::File& folder, const juce::String& name, const juce::String& category)
{
    ASSERT_TRUE (folder.getChildFile (name + ".tvprs")
                     .replaceWithText ("<plist><dict><key>Categories</key><array><string>" + category
                                       + "</string></array></dict></plist>"));
}

// A test with an empty user Presets folder in a temporary home, writing presets of one category
// into it; the category check's closing line is kept off the test's output.
class UserPresetFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folders.presetsFolder().createDirectory();
        testing::internal::CaptureStdout();
    }
    void TearDown() override { testing::internal::GetCapturedStdout(); }

    void writePreset (const juce::String& name, const juce::String& category) { writeCategoryPreset (folders.presetsFolder(), name, category); }

    TemporaryFolders folders;
};

inline void waitForCategoryCheck (PresetManager& manager)
{
    for (auto& task : manager.pendingTasks)
        if (task.valid())
            task.wait();
}

inline std::vector<juce::String> presetNames (const std::vector<Preset*>& presets)
{
    std::vector<juce::String> names;
    for (const auto* p : presets)
        names.push_back (p->name);
    return names;
}
