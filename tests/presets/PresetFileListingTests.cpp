#include "PresetTestSupport.h"

#include "presets/PresetFileListing.h"

#include <sys/stat.h>
#include <unistd.h>

// The user's presets are listed without JUCE's directory iterator (which looks at every entry
// twice more through the file system), yet the files it lists: any case of the extension,
// hidden files and links to files; never folders or links to them, and, unlike the iterator,
// never a link that leads nowhere.
TEST (PresetFileListing, ListsWhatJuceDirectoryIteratorLists)
{
    TemporaryFolders folders;
    const auto folder = folders.root.getChildFile ("listing");
    ASSERT_TRUE (folder.createDirectory());
    for (const auto* name : { "Plain.tvprs", "Upper.TVPRS", "Mixed.TvPrs", ".Hidden.tvprs", ".tvprs", "Notes.txt",
                              "Plain.tvprs.partial", "tvprs", "Two.dots.tvprs", "Grüße.tvprs", "with space .tvprs",
                              "..tvprs", "Dot..tvprs" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("<plist/>")) << name;
    ASSERT_TRUE (folder.getChildFile ("Folder.tvprs").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Plain folder").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Folder.tvprs/Inside.tvprs").replaceWithText ("<plist/>"));
    const auto link = [&folder] (const char* target, const char* name) {
        return ::symlink (folder.getChildFile (target).getFullPathName().toRawUTF8(),
                          folder.getChildFile (name).getFullPathName().toRawUTF8()) == 0;
    };
    ASSERT_TRUE (link ("Plain.tvprs", "Link to file.tvprs"));
    ASSERT_TRUE (link ("Folder.tvprs", "Link to folder.tvprs"));
    ASSERT_TRUE (link ("Missing.tvprs", "Broken link.tvprs"));
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Pipe.tvprs").getFullPathName().toRawUTF8(), 0600), 0);

    juce::StringArray expected, listed;
    const auto brokenLink = folder.getChildFile ("Broken link.tvprs").getFullPathName();
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.tvprs", juce::File::findFiles))
        if (entry.getFile().getFullPathName() != brokenLink)
            expected.add (entry.getFile().getFullPathName());
    for (const auto& file : listPresetFiles (folder, "tvprs"))
    {
        // The path as juce::File would have made it from the same text.
        EXPECT_EQ (juce::File (file.getFullPathName()).getFullPathName(), file.getFullPathName());
        listed.add (file.getFullPathName());
    }
    expected.sort (false);
    listed.sort (false);
    EXPECT_EQ (listed.joinIntoString ("\n"), expected.joinIntoString ("\n"));
    EXPECT_TRUE (listed.contains (folder.getChildFile ("Upper.TVPRS").getFullPathName()));
    EXPECT_FALSE (listed.contains (folder.getChildFile ("Folder.tvprs").getFullPathName()));
    EXPECT_FALSE (listed.contains (brokenLink));

    EXPECT_TRUE (listPresetFiles (folders.root.getChildFile ("absent"), "tvprs").empty());
}
