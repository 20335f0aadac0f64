#include "BrowserClicks.h"
#include "Quessel2EditorTestSupport.h"
#include "support/ShellParts.h"

#include "platform/SettingsStore.h"
#include "presets/PresetManager.h"
#include "ui/shell/AlertOverlay.h"
#include "ui/shell/BrowserListBoxModel.h"
#include "ui/shell/PluginHeader.h"
#include "ui/shell/PresetBrowser.h"

#include <functional>
#include <map>

// Named, not anonymous: the tests are built in unity files beside other flows' helpers, whose
// names may be the same.
namespace favouritesflow
{
using PresetTest = std::function<bool (const Preset&)>;

PresetTest factoryPreset (const juce::String& name)
{
    return [name] (const Preset& p) { return p.kind == PresetKind::Archive && p.name == name; };
}

PresetTest userPresetFile (const juce::String& fileName)
{
    return [fileName] (const Preset& p) { return p.kind == PresetKind::User && juce::File (p.file).getFileName() == fileName; };
}

// One instance of the product with its editor open in a window, as a host shows it; the browser
// is used as the user clicks it.
struct OpenInstance
{
    explicit OpenInstance (Quessel2Processor& p) : processor (p), editor (std::make_unique<Quessel2Editor> (&p))
    {
        editor->setSize (1000, 500);
        window.setSize (1000, 500);
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
        pumpMessages();
    }

    ~OpenInstance()
    {
        window.removeFromDesktop();
        editor.reset();
    }

    PluginHeader& header() { return shellHeader (*editor); }
    PresetBrowser& browser() { return *header().presetBrowser; }
    AlertOverlay& alert() { return *header().overlaysManager->alertOverlay; }

    void openBrowser()
    {
        if (! browser().isVisible())
            press (header().presetNameButton);
        ASSERT_TRUE (browser().isVisible());
        editor->timerCallback();
    }

    // With DONE, or with the preset name, which has the stored favourites read back.
    void closeBrowser (bool withDone = true)
    {
        press (withDone ? browser().doneButton : header().presetNameButton);
        editor->timerCallback();
    }

    BrowserListBoxItem* rowOf (const PresetTest& test)
    {
        auto& rows = browser().presetModel.rows;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            if (rows[i]->objectType != 0 || ! test (*static_cast<Preset*> (rows[i])))
                continue;
            browser().presetList.scrollToEnsureRowIsOnscreen ((int) i);
            return dynamic_cast<BrowserListBoxItem*> (browser().presetList.getComponentForRowNumber ((int) i));
        }
        return nullptr;
    }

    void clickStar (const PresetTest& test)
    {
        auto* row = rowOf (test);
        ASSERT_NE (row, nullptr);
        press (row->button);
    }

    // What the user sees: the row's star, which must agree with the preset's mark.
    bool showsStar (const PresetTest& test)
    {
        auto* row = rowOf (test);
        EXPECT_NE (row, nullptr);
        if (row == nullptr)
            return false;
        EXPECT_EQ (row->button.getToggleState(), static_cast<Preset*> (row->item)->favourite);
        return row->button.getToggleState();
    }

    juce::String takeAlert()
    {
        if (! alert().isVisible())
            return {};
        const auto message = alert().getMessage();
        press (alert().okButton);
        return message;
    }

    Quessel2Processor& processor;
    juce::Component window;
    std::unique_ptr<Quessel2Editor> editor;
};

juce::StringArray storedFavouriteLines()
{
    auto lines = juce::StringArray::fromTokens (SettingsStore::read (FolderProvider::getSettingsFile()).values["favorites"], "\n", {});
    lines.removeEmptyStrings();
    return lines;
}

// Two instances of the product (two hosts, or two tracks of one) share the favourites through
// the settings file: each stores only what its user changed, and its browser then shows what is
// stored, the other instance's changes included.
class Quessel2EditorFavourites : public Quessel2EditorTest
{
protected:
    juce::File presetsFolder() const { return root.getChildFile ("Documents/QANDEL/QANDEL Tarvel/Presets"); }
    void addPresetFile (const juce::String& fileName)
    {
        ASSERT_TRUE (presetsFolder().createDirectory());
        ASSERT_TRUE (presetsFolder().getChildFile (fileName).replaceWithText ("<plist><dict></dict></plist>"));
    }
};

TEST_F (Quessel2EditorFavourites, ARemovedFavouriteStaysRemovedAcrossTwoInstances)
{
    Quessel2Processor otherProcessor;
    OpenInstance a (*processor), b (otherProcessor);
    a.openBrowser();
    b.openBrowser();

    a.clickStar (factoryPreset ("HARD"));
    b.clickStar (factoryPreset ("FOLD"));
    a.clickStar (factoryPreset ("HARD"));
    EXPECT_FALSE (a.showsStar (factoryPreset ("HARD")));
    b.clickStar (factoryPreset ("MOOD"));

    EXPECT_EQ (storedFavouriteLines(), juce::StringArray ("FACTORY/FOLD", "FACTORY/MOOD"));
    EXPECT_FALSE (b.showsStar (factoryPreset ("HARD"))) << "the removed favourite came back";
    EXPECT_TRUE (b.showsStar (factoryPreset ("FOLD")));
    EXPECT_TRUE (b.showsStar (factoryPreset ("MOOD")));

    // Closed and opened again, each browser shows what is stored: the one that wrote last
    // closed with DONE, the other with the preset name.
    for (auto* instance : { &a, &b })
    {
        instance->closeBrowser (instance == &b);
        instance->openBrowser();
        EXPECT_FALSE (instance->showsStar (factoryPreset ("HARD")));
        EXPECT_TRUE (instance->showsStar (factoryPreset ("FOLD")));
        EXPECT_TRUE (instance->showsStar (factoryPreset ("MOOD")));
    }

    // The last favourites taken away in one instance are gone from the other's browser too.
    a.clickStar (factoryPreset ("FOLD"));
    a.clickStar (factoryPreset ("MOOD"));
    EXPECT_TRUE (storedFavouriteLines().isEmpty());
    b.closeBrowser (false);
    b.openBrowser();
    EXPECT_FALSE (b.showsStar (factoryPreset ("FOLD")));
    EXPECT_FALSE (b.showsStar (factoryPreset ("MOOD")));
    EXPECT_TRUE (a.takeAlert().isEmpty());
    EXPECT_TRUE (b.takeAlert().isEmpty());
}

// Two files whose names differ only by case are two presets with a star each; a file name
// with a line break keeps its star. Both stay so in the browser reopened and in a new instance.
TEST_F (Quessel2EditorFavourites, EachListedFileKeepsItsOwnStar)
{
    addPresetFile ("Bass.tvprs");
    addPresetFile ("BASS.tvprs");
    addPresetFile ("Two\nLines.tvprs");
    OpenInstance a (*processor);
    a.openBrowser();

    a.clickStar (userPresetFile ("Bass.tvprs"));
    a.clickStar (userPresetFile ("Two\nLines.tvprs"));
    EXPECT_TRUE (a.showsStar (userPresetFile ("Bass.tvprs")));
    EXPECT_FALSE (a.showsStar (userPresetFile ("BASS.tvprs"))) << "the twin shares the star";
    EXPECT_EQ (storedFavouriteLines().size(), 2) << storedFavouriteLines().joinIntoString ("|");

    const auto expectStars = [] (OpenInstance& instance, bool lower, bool upper)
    {
        EXPECT_EQ (instance.showsStar (userPresetFile ("Bass.tvprs")), lower);
        EXPECT_EQ (instance.showsStar (userPresetFile ("BASS.tvprs")), upper);
        EXPECT_TRUE (instance.showsStar (userPresetFile ("Two\nLines.tvprs")));
    };
    a.closeBrowser();
    a.openBrowser();
    expectStars (a, true, false);
    {
        Quessel2Processor otherProcessor;
        OpenInstance b (otherProcessor);
        b.openBrowser();
        expectStars (b, true, false);
    }

    // The star moves from one twin to the other, and only that.
    a.clickStar (userPresetFile ("BASS.tvprs"));
    a.clickStar (userPresetFile ("Bass.tvprs"));
    a.closeBrowser();
    a.openBrowser();
    expectStars (a, false, true);
    EXPECT_TRUE (a.takeAlert().isEmpty());
}

// A settings file that cannot be read (another format, or favourites far larger than any the
// product writes) is left exactly as it is: the editor says so when it opens, a star the user
// sets stays on while the plug-in runs, and storing it is refused in words.
TEST_F (Quessel2EditorFavourites, AnUnreadableSettingsFileIsToldAndLeftAsItIs)
{
    juce::String huge;
    {
        juce::MemoryOutputStream lines;
        for (int n = 0; lines.getDataSize() < 3u * 1024u * 1024u; ++n)
            lines << "USER/PRESET " << n % 1000 << "\n";
        huge = lines.toUTF8();
    }
    const std::pair<const char*, std::function<juce::MemoryBlock()>> cases[] {
        { "is not a settings file", [] { return juce::MemoryBlock ("favorites=FACTORY/HARD\n", 23); } },
        { "holds favourites larger than", [&huge] {
              juce::StringPairArray values;
              values.set ("favorites", huge);
              return SettingsStore::encode (values);
          } },
    };
    const auto settings = FolderProvider::getSettingsFile();
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());

    for (const auto& [reason, content] : cases)
    {
        SCOPED_TRACE (reason);
        const auto bytes = content();
        ASSERT_TRUE (settings.replaceWithData (bytes.getData(), bytes.getSize()));
        {
            Quessel2Processor otherProcessor;
            OpenInstance b (otherProcessor);
            const auto notice = b.takeAlert();
            EXPECT_TRUE (notice.contains (reason)) << notice;
            EXPECT_TRUE (notice.contains ("left as it is")) << notice;

            b.openBrowser();
            b.clickStar (factoryPreset ("HARD"));
            EXPECT_TRUE (b.takeAlert().contains ("kept only until the plug-in is closed"));
            EXPECT_TRUE (b.showsStar (factoryPreset ("HARD")));
            // Closing the browser with the preset name reads the stored favourites again.
            b.closeBrowser (false);
            b.openBrowser();
            EXPECT_TRUE (b.showsStar (factoryPreset ("HARD"))) << "the star set in memory was lost";
        }
        juce::MemoryBlock after;
        ASSERT_TRUE (settings.loadFileAsData (after));
        EXPECT_TRUE (after == bytes) << "the settings file was replaced";
    }
}
} // namespace favouritesflow
