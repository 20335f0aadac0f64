#include "PresetTestSupport.h"

#include "presets/FavouritesText.h"

#include <functional>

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
// Every kind of preset keeps its mark, and only its own, through the stored text into the next
// instance: "DEFAULT", a factory preset, user presets of every sort of file name, one of two files
// whose names differ only by case, and a preset of the old place of user presets.
TEST_F (Favourites, EachKindOfPresetKeepsItsOwnMarkInTheNextInstance)
{
    const juce::String decomposed (juce::CharPointer_UTF8 ("u\xcc\x88" "ber.tvprs"));
    for (const auto* fileName : { "Bass.tvprs", "Twin.tvprs", "TWIN.tvprs", "Dotted.name.tvprs", "Loud.TVPRS" })
        addPresetFile (fileName);
    addPresetFile (decomposed);
    ASSERT_TRUE (folders.userFolder().getChildFile ("Old Place.tvprs").replaceWithText ("<plist><dict></dict></plist>"));

    struct Case
    {
        const char* what;
        std::function<Preset* (PresetManager&)> pick;
    };
    const auto userFile = [] (juce::String fileName) { return [fileName] (PresetManager& m) { return userPresetOfFile (m, fileName); }; };
    const Case cases[] {
        { "default", [] (PresetManager& m) { return m.presets.front()->kind == PresetKind::Default ? m.presets.front() : nullptr; } },
        { "factory", [] (PresetManager& m) { return factoryPreset (m, "HARD"); } },
        { "user", userFile ("Bass.tvprs") },
        { "one twin", userFile ("Twin.tvprs") },
        { "other twin", userFile ("TWIN.tvprs") },
        { "dotted name", userFile ("Dotted.name.tvprs") },
        { "upper-case extension", userFile ("Loud.TVPRS") },
        { "decomposed name", userFile (decomposed) },
        { "old place", [] (PresetManager& m) { return m.findUserPreset (m.getUserFolder ({}).getChildFile ("Old Place.tvprs")); } },
    };
    for (const auto& c : cases)
    {
        store ("");
        {
            auto manager = startPresetManager (delegate);
            auto* marked = c.pick (*manager);
            ASSERT_NE (marked, nullptr) << c.what;
            marked->setFavourite (true);
            ASSERT_TRUE (manager->saveFavourites().wasOk()) << c.what;
            manager->running = false;
        }
        auto next = startPresetManager (delegate);
        const auto* marked = c.pick (*next);
        for (const auto* preset : next->presets)
            EXPECT_EQ (preset->favourite, preset == marked) << c.what << ": " << preset->name << " " << storedFavourites();
        next->running = false;
    }
}

// Lines of user presets this instance has not listed (another instance listed them since) stay
// while their files are on disk, exact lines and plain alike, and drop out once they are gone.
// They are looked up in the process's listings: a folder that changed is listed once, for every
// line and every later save.
TEST_F (Favourites, LinesOfFilesOnlyAnotherInstanceListedStayWhileOnDisk)
{
    ASSERT_TRUE (folders.presetsFolder().createDirectory());
    auto manager = startPresetManager (delegate);
    for (const auto* fileName : { "Twin.tvprs", "TWIN.tvprs", "Solo.tvprs" })
        addPresetFile (fileName);
    FakePresetDelegate otherDelegate;
    auto other = startPresetManager (otherDelegate);
    userPresetOfFile (*other, "Twin.tvprs")->setFavourite (true);
    userPresetOfFile (*other, "Solo.tvprs")->setFavourite (true);
    ASSERT_TRUE (other->saveFavourites().wasOk());
    const auto twinLine = FavouritesText::exactLine ("USER", "Twin.tvprs") + "\n";
    ASSERT_EQ (storedFavourites(), "USER/SOLO\n" + twinLine);

    auto& foldersListed = manager->sharedLibrary->foldersListed;
    const int listedBefore = foldersListed;
    factoryPreset (*manager, "HARD")->setFavourite (true);
    ASSERT_TRUE (manager->saveFavourites().wasOk());
    EXPECT_EQ (storedFavourites(), "USER/SOLO\n" + twinLine + "FACTORY/HARD\n");
    EXPECT_EQ (foldersListed, listedBefore);

    ASSERT_TRUE (folders.presetsFolder().getChildFile ("Solo.tvprs").deleteFile());
    store (storedFavourites() + "USER/GONE\n" + FavouritesText::exactLine ("USER", "Gone.tvprs") + "\nUSER/ALSO GONE\n");
    factoryPreset (*manager, "HARD")->setFavourite (false);
    ASSERT_TRUE (manager->saveFavourites().wasOk());
    EXPECT_EQ (storedFavourites(), twinLine);
    EXPECT_EQ (foldersListed, listedBefore + 1);

    store ("USER/GONE\n" + twinLine);
    factoryPreset (*manager, "HARD")->setFavourite (true);
    ASSERT_TRUE (manager->saveFavourites().wasOk());
    EXPECT_EQ (storedFavourites(), twinLine + "FACTORY/HARD\n");
    EXPECT_EQ (foldersListed, listedBefore + 1);
    other->running = false;
    manager->running = false;
}
} // namespace favouritestest
