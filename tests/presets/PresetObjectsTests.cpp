/*
 * Checks the preset and directory objects on their own, without a manager or files on disk. A
 * preset joins the list of the directory given to its constructor and leaves it when it is
 * destroyed, so each test declares the directory before its presets. The sort functions are tried
 * on hand-made lists in scrambled order.
 */
#include "presets/PresetObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using Names = std::vector<juce::String>;

// The favourite mark is also a directory name. Each setFavourite (true) appends another
// FAVOURITES, so two calls leave two, and a single setFavourite (false) removes both and clears
// the flag.
TEST (PresetObjects, FavouriteMarksFollowDirectoryNames)
{
    PresetDirectory user (DirectoryKind::User, {});
    std::unique_ptr<Preset> preset (Preset::createUserPreset ("/u/My Bass.tvprs", "MY BASS", &user, { "soft" }));
    EXPECT_EQ (preset->directoryNames, (Names { "ALL", "USER" }));
    EXPECT_EQ (preset->kind, PresetKind::User);
    EXPECT_EQ (preset->file, "/u/My Bass.tvprs");

    preset->setFavourite (true);
    preset->setFavourite (true);
    EXPECT_EQ (preset->directoryNames, (Names { "ALL", "USER", "FAVOURITES", "FAVOURITES" }));
    preset->setFavourite (false);
    EXPECT_FALSE (preset->favourite);
    EXPECT_EQ (preset->directoryNames, (Names { "ALL", "USER" }));
}

// The three built-in kinds ignore the name they are given, here "X"; a pack keeps it.
TEST (PresetObjects, DirectoriesNameThemselves)
{
    EXPECT_EQ (PresetDirectory (DirectoryKind::All, "X").name, "ALL");
    EXPECT_EQ (PresetDirectory (DirectoryKind::User, "X").name, "USER");
    EXPECT_EQ (PresetDirectory (DirectoryKind::Favourites, "X").name, "FAVOURITES");
    EXPECT_EQ (PresetDirectory (DirectoryKind::Pack, "FACTORY").name, "FACTORY");

    // Built from a path, a directory is a pack named after the last folder in upper case, while
    // file keeps the path unchanged.
    PresetDirectory fromFolder (juce::String ("/packs/My Pack"));
    EXPECT_EQ (fromFolder.name, "MY PACK");
    EXPECT_EQ (fromFolder.file, "/packs/My Pack");
    EXPECT_EQ (fromFolder.info.kind, DirectoryKind::Pack);
    EXPECT_EQ (fromFolder.objectType, 1);
}

TEST (PresetObjects, PresetsLeaveTheirDirectoryListInOrder)
{
    PresetDirectory pack (DirectoryKind::Pack, "FACTORY");
    auto* a = new Preset ("A", &pack, { "FACTORY" }, {});
    auto* b = new Preset ("B", &pack, { "FACTORY" }, {});
    auto* c = new Preset ("C", &pack, { "FACTORY" }, {});
    EXPECT_EQ (a->directoryNames, (Names { "ALL", "FACTORY" }));
    ASSERT_EQ (pack.presets, (std::vector<Preset*> { a, b, c }));

    // Taken from the middle, to show that the remaining presets keep their order.
    delete b;
    EXPECT_EQ (pack.presets, (std::vector<Preset*> { a, c }));
    delete a;
    delete c;
    EXPECT_TRUE (pack.presets.empty());
}

TEST (PresetObjects, SortOrders)
{
    PresetDirectory pack (DirectoryKind::Pack, "FACTORY");
    Preset zap ("ZAP", &pack, { "FACTORY" }, {});
    Preset alpha ("ALPHA", &pack, { "FACTORY" }, {});
    Preset digits ("8BIT MAKER", &pack, { "FACTORY" }, {});
    Preset defaultPreset ("DEFAULT", nullptr, {}, {});
    // DEFAULT is left out here: it keeps the kind its constructor gave it.
    zap.kind = alpha.kind = digits.kind = PresetKind::Archive;

    std::vector<Preset*> presets { &zap, &defaultPreset, &alpha, &digits };
    std::sort (presets.begin(), presets.end(), presetLess);
    // DEFAULT leads although D comes after A; the others follow by name, with digits before
    // letters.
    EXPECT_EQ (presets, (std::vector<Preset*> { &defaultPreset, &digits, &alpha, &zap }));

    PresetDirectory all (DirectoryKind::All, {}), user (DirectoryKind::User, {}), favourites (DirectoryKind::Favourites, {});
    PresetDirectory another (DirectoryKind::Pack, "ANOTHER");
    std::vector<PresetDirectory*> directories { &pack, &favourites, &user, &another, &all };
    std::sort (directories.begin(), directories.end(), directoryLess);
    // The built-in directories have a fixed order, in which USER precedes FAVOURITES against the
    // alphabet; packs follow by name.
    EXPECT_EQ (directories, (std::vector<PresetDirectory*> { &all, &user, &favourites, &another, &pack }));
}
