#include "PresetTestSupport.h"

#include "presets/FavouritesText.h"

namespace favouritestest
{
Preset* userPresetOfFile (PresetManager& manager, const juce::String& fileName)
{
    for (auto* p : manager.presets)
        if (p->kind == PresetKind::User && juce::File (p->file).getFileName() == fileName)
            return p;
    return nullptr;
}

Preset* factoryPreset (PresetManager& manager, const juce::String& name)
{
    for (auto* p : manager.presets)
        if (p->kind == PresetKind::Archive && p->name == name)
            return p;
    return nullptr;
}

juce::String storedFavourites()
{
    return SettingsStore::read (FolderProvider::getSettingsFile()).values["favorites"];
}

void store (const juce::String& favourites)
{
    ASSERT_TRUE (SettingsStore::update (FolderProvider::getSettingsFile(), [&favourites] (juce::StringPairArray& values)
                                        { values.set ("favorites", favourites); })
                     .wasOk());
}

class Favourites : public ::testing::Test
{
protected:
    void addPresetFile (const juce::String& fileName)
    {
        ASSERT_TRUE (folders.presetsFolder().createDirectory());
        ASSERT_TRUE (folders.presetsFolder().getChildFile (fileName).replaceWithText ("<plist><dict></dict></plist>"));
    }

    TemporaryFolders folders;
    FakePresetDelegate delegate;
};

// Lines every version wrote read as they always did; a name a plain line cannot hold is
// written so that it reads back as itself.
TEST (FavouritesText, PlainLinesReadAsBeforeAndExactLinesRoundTrip)
{
    struct Plain
    {
        const char* line;
        const char* directory;
        const char* name;
    };
    const Plain plain[] {
        { "USER/MY BASS", "USER", "MY BASS" },
        { "A/B/C", "A", "B/C" },
        { "USER/MY \"BIG", "USER", "MY \"BIG" },
        { "USER/BACK\\SLASH", "USER", "BACK\\SLASH" },
        { "bogus", nullptr, nullptr },
        { "USER/", nullptr, nullptr },
        { "/USER", nullptr, nullptr },
        { "/USER/a/b", nullptr, nullptr },
        { "/USER/bad\\escape", nullptr, nullptr },
    };
    for (const auto& c : plain)
    {
        const auto line = FavouritesText::parse (c.line);
        ASSERT_EQ (line.has_value(), c.directory != nullptr) << c.line;
        if (! line)
            continue;
        EXPECT_EQ (line->directory, c.directory);
        EXPECT_EQ (line->key, c.name);
        EXPECT_FALSE (line->exact);
    }

    for (const juce::String key : { "Two\nLines.tvprs", "Carriage\rReturn", "back\\slash/and slash", "\\n" })
    {
        const auto written = FavouritesText::exactLine ("USER", key);
        EXPECT_FALSE (written.containsAnyOf ("\n\r")) << written;
        const auto line = FavouritesText::parse (written);
        ASSERT_TRUE (line.has_value()) << written;
        EXPECT_EQ (line->directory, "USER");
        EXPECT_EQ (line->key, key);
        EXPECT_TRUE (line->exact);
    }
}

// A favourite stored by an earlier version names a user preset by its listed name: it marks the
// one file of that name; when two files of one name differ only by case it marks both, and the
// first change the user makes stores each by its own file.
TEST_F (Favourites, OldEntriesMapToTheirFileAndTwinsPartAtTheFirstChange)
{
    addPresetFile ("Bass.tvprs");
    store ("USER/BASS\n");
    {
        auto manager = startPresetManager (delegate);
        EXPECT_TRUE (userPresetOfFile (*manager, "Bass.tvprs")->favourite);
        manager->running = false;
    }

    addPresetFile ("BASS.tvprs");
    auto manager = startPresetManager (delegate);
    auto* lower = userPresetOfFile (*manager, "Bass.tvprs");
    auto* upper = userPresetOfFile (*manager, "BASS.tvprs");
    ASSERT_TRUE (lower != nullptr && upper != nullptr);
    EXPECT_TRUE (lower->favourite && upper->favourite);

    lower->setFavourite (false);
    ASSERT_TRUE (manager->saveFavourites().wasOk());
    EXPECT_EQ (storedFavourites(), FavouritesText::exactLine ("USER", "BASS.tvprs") + "\n");
    EXPECT_FALSE (lower->favourite);
    EXPECT_TRUE (upper->favourite);
}

// A written text keeps no line of a preset that is not listed, unless it is a user preset whose
// file is on disk (another instance saved it after this one listed the presets).
TEST_F (Favourites, LinesOfPresetsNotListedDropOutWhenWritten)
{
    addPresetFile ("Kept.tvprs");
    auto manager = startPresetManager (delegate);
    addPresetFile ("Later.tvprs");
    store ("USER/GONE\nFACTORY/NO SUCH PRESET\nUSER/LATER\nUSER/KEPT\n");
    delegate.loadFavourites();

    factoryPreset (*manager, "HARD")->setFavourite (true);
    ASSERT_TRUE (manager->saveFavourites().wasOk());
    EXPECT_EQ (storedFavourites(), "USER/LATER\nUSER/KEPT\nFACTORY/HARD\n");
}
} // namespace favouritestest
