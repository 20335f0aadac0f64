/*
 * Sets up the preset library, the header and its overlays without the real editor, and gives tests
 * helpers that act on them like a user. A click reaches the header or browser, which calls
 * TestEditor; that changes the PresetManager and passes the new list and selection back. Much of
 * this travels through JUCE's message queue, so the helpers pump it before they return, and a test
 * can check the result directly. ShellFixture owns the parts and fixes the order in which they are
 * made and destroyed.
 */
#pragma once

#include "../../presets/PresetTestSupport.h"
#include "ui/framework/look/LookTestSupport.h"

#include "UIResources.h"
#include "engine/Quessel2DSPKernel.h"
#include "presets/Quessel2PresetManager.h"
#include "ui/framework/PluginHeaderDelegate.h"
#include "ui/shell/PluginHeader.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

namespace shelltest
{
// Tests address the category buttons by position, so the order matters: buttons[1] is Hard.
inline const std::vector<juce::String> productCategories { "Soft", "Hard", "Textured", "Experimental", "Rythmic", "Utils" };

inline void pump (int ms = 30)
{
    // Runs the message loop for the whole time given, so it has to be called on the message
    // thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// A click through JUCE's own asynchronous path, then the messages it posts.
inline void click (juce::Button& button)
{
    // A failed assertion returns from this helper but does not stop the calling test.
    ASSERT_TRUE (button.isEnabled()) << button.getButtonText();
    // triggerClick() only posts a message, so the button's handlers run during the pump that
    // follows.
    button.triggerClick();
    pump();
}

inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, now, position, now, 1, false);
}

// A left click at a point of a component, through its own mouse handlers.
inline void clickAt (juce::Component& target, juce::Point<float> position)
{
    // The handlers are called directly, with no hit test, so a component covered by another one
    // would still get the click. The release carries no button modifier, as with a real mouse.
    target.mouseDown (mouseEvent (target, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    target.mouseUp (mouseEvent (target, position, juce::ModifierKeys()));
    pump();
}

// A key press offered to a component and then to its parents, as the window would.
inline void pressKey (juce::Component& focused, const juce::KeyPress& key)
{
    // The first component that accepts the key ends the walk, so its parents do not see it.
    for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            break;
    pump();
}

inline void type (juce::TextEditor& field, const juce::String& text)
{
    // Replaces the selected text if there is a selection, and otherwise adds to what the field
    // already holds.
    field.insertTextAtCaret (text);
    pump();
}

inline void clearField (juce::TextEditor& field)
{
    // Pending messages are handled first, so they cannot change the text or the selection between
    // the steps below. Inserting nothing over the full selection then empties the field through
    // its normal editing path.
    pump();
    field.selectAll();
    field.insertTextAtCaret ({});
    pump();
}

// Clicks a row of a browser list as the user does: on the row, beside its icon.
inline void clickRow (juce::ListBox& list, int row)
{
    // A ListBox keeps components just for rows around the visible part, so the row is scrolled
    // into view before its component is asked for.
    list.scrollToEnsureRowIsOnscreen (row);
    auto* item = list.getComponentForRowNumber (row);
    ASSERT_NE (item, nullptr) << "row " << row << " is not on screen";
    // The model's component sits inside the ListBox's own row component, and that parent is what
    // handles row selection.
    auto* rowComponent = item->getParentComponent();
    ASSERT_NE (rowComponent, nullptr);
    clickAt (*rowComponent, { (float) rowComponent->getWidth() * 0.6f, (float) rowComponent->getHeight() * 0.5f });
}

inline std::unique_ptr<juce::XmlElement> svg (const char* data, int size)
{
    return juce::XmlDocument::parse (juce::String::fromUTF8 (data, size));
}

// Every file below a folder, as paths relative to it, with its content.
inline std::map<juce::String, juce::MemoryBlock> snapshotFiles (const juce::File& root)
{
    std::map<juce::String, juce::MemoryBlock> files;
    // Relative paths in a sorted map make two snapshots comparable with ==, whatever order the
    // folder is read in.
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
    {
        juce::MemoryBlock content;
        entry.getFile().loadFileAsData (content);
        // Moved, not copied: copying an empty block (a lock file) passes a null pointer to memcpy
        // inside JUCE.
        files[entry.getFile().getRelativePathFrom (root)] = std::move (content);
    }
    return files;
}

// Stands in for the editor's side of the header: carries each request out on the preset
// manager as the editor does, and hands the results back to the header and browser.
class TestEditor : public PluginHeaderDelegate
{
public:
    TestEditor (PresetManager& presetManager, FakePresetDelegate& processor) : manager (presetManager), host (processor) {}

    // Reads the list through the manager's current filters, so callers set a filter before calling
    // this. The list goes in first, because the selection refers to one of its rows.
    void refresh()
    {
        header->setPresetList (manager.getFilteredPresets());
        if (manager.selectedPreset != nullptr)
            header->presetBrowser->selectPreset (manager.selectedPreset);
    }

    // One tick of the editor's timer, for the preset name and the list.
    void tick()
    {
        // The flag is read and cleared in one step before the refresh, so a change reported from
        // another thread meanwhile raises it again for the next tick.
        if (manager.listChanged.exchange (false))
            refresh();
        if (manager.presetChanged.exchange (false) && manager.currentPreset != nullptr)
            header->setPresetName (manager.currentPreset->name);
    }

    void selectDirectory (PresetDirectory* directory) override
    {
        manager.directoryFilter = directory;
        refresh();
    }
    void loadPreset (Preset* preset) override
    {
        // Requests are counted before they are carried out, so the counters include those the
        // manager refuses.
        ++loads;
        if (manager.loadPreset (preset) && manager.selectedPreset != nullptr)
            header->presetBrowser->selectPreset (manager.selectedPreset);
        tick();
    }
    void savePreset (Preset* preset) override
    {
        ++saves;
        if (manager.savePreset (preset))
            refresh();
        tick();
    }
    void savePresetAs (juce::String name, std::vector<juce::String> categories, juce::File overwriting) override
    {
        ++saveAses;
        // An empty File means a new preset under the given name; otherwise the given file is
        // overwritten and the name serves just for the selection below.
        if (overwriting != juce::File() ? manager.savePresetOver (overwriting, categories) : manager.savePreset (name, categories))
        {
            header->setPresetList (manager.getFilteredPresets());
            // The library lists names in upper case, so "Wide Pad" has to be looked up as "WIDE
            // PAD".
            if (manager.selectUserPresetByName (name.toUpperCase(), true) && manager.selectedPreset != nullptr)
                header->presetBrowser->selectPreset (manager.selectedPreset);
        }
        tick();
    }
    void deletePreset (Preset* preset) override
    {
        ++deletes;
        // Unlike refresh(), this sets the list without selecting a preset afterwards.
        if (manager.deletePreset (preset))
            header->setPresetList (manager.getFilteredPresets());
    }
    void setCategoryFilter (std::vector<juce::String> categories) override
    {
        manager.categoryFilter = categories;
        refresh();
    }
    void setSearchText (juce::String text) override
    {
        manager.searchText = text;
        refresh();
    }
    void favouritesChanged() override
    {
        refresh();
        manager.saveFavourites();
    }
    void randomise() override { ++randomises; }
    void undo() override { ++undos; }
    void redo() override { ++redos; }
    void presetBrowserClosed() override
    {
        ++browserClosings;
        // The favourites are loaded again before the refresh, so the list is built from the
        // reloaded state.
        host.loadFavourites();
        refresh();
    }

    PresetManager& manager;
    FakePresetDelegate& host;
    // Not owned, and null until ShellFixture sets it after construction. The callbacks that update
    // the list or the name use it without a check.
    PluginHeader* header = nullptr;
    int loads = 0, saves = 0, saveAses = 0, deletes = 0, randomises = 0, undos = 0, redos = 0, browserClosings = 0;
};

// The product's preset library in a temporary home, with a header and its overlays in an
// editor stand-in of the given height, wired as the editor wires them.
struct ShellFixture
{
    explicit ShellFixture (float height = 500.0f, juce::String updateServer = {}, bool withIcon = true,
                           const std::function<void (ShellFixture&)>& beforeStart = {})
        : editor (height)
    {
        // The temporary folders and the host exist by now, but the manager, header and testEditor
        // do not. This is the place to write files for the manager to find, or to set beforeInit.
        if (beforeStart)
            beforeStart (*this);
        // The manager comes first because the header and the TestEditor are given its address.
        startManager();
        icon = svg (UIResources::APP_svg, UIResources::APP_svgSize);
        logo = svg (UIResources::QANDEL_svg, UIResources::QANDEL_svgSize);
        header = std::make_unique<PluginHeader> (withIcon ? icon.get() : nullptr, juce::Image(), juce::Image(), logo.get(),
                                                 productCategories, false, "qndltarvel", updateServer);
        testEditor = std::make_unique<TestEditor> (*manager, host);
        testEditor->header = header.get();
        header->presetManager = manager.get();
        header->delegate = testEditor.get();
        header->setPresetName (manager->currentPreset != nullptr ? manager->currentPreset->name : juce::String ("DEFAULT"));

        editor.setSize ((int) (2.0f * height), (int) height);
        editor.addAndMakeVisible (*header);
        // The overlays are added hidden and become visible when a test opens them.
        editor.addChildComponent (*header->presetBrowser);
        editor.addChildComponent (*header->overlaysManager->aboutOverlay);
        editor.addChildComponent (*header->overlaysManager->alertOverlay);
        layOut();

        header->presetBrowser->setDirectoryList (manager->directories);
        header->presetBrowser->categoriesSelector.setSelectedCategories (manager->categoryFilter);
        header->setPresetList (manager->getFilteredPresets());
        // The list and the name have just been set by hand, so the flags from start-up are cleared
        // and the first tick() does not repeat the work.
        manager->presetChanged = false;
        manager->listChanged = false;
    }

    ~ShellFixture()
    {
        // The header points to the manager, the TestEditor and the icons, so it is destroyed while
        // they still exist.
        header.reset();
        stopManager();
    }

    void startManager()
    {
        manager = std::make_unique<Quessel2PresetManager>();
        // init() is handed the host, so the host's link to the manager is set before that call.
        host.manager = manager.get();
        if (beforeInit)
            beforeInit (*manager);
        // The header and the TestEditor keep the manager they were built with. A test that stops
        // and restarts it has to rebuild or reconnect them before using them again.
        manager->init (&host, &kernel, host.state);
    }

    void stopManager()
    {
        // Does nothing when the manager is already gone, so a test may stop it early and the
        // destructor can still call this.
        if (manager != nullptr)
        {
            manager->running = false;
            manager.reset();
        }
    }

    void layOut()
    {
        const auto& m = editor.metrics;
        // The header's height scales with the editor and is cut to whole pixels. The overlays
        // start at that same number and take the rest, so there is no gap between them.
        const int headerHeight = (int) (m.currentHeight / m.initialHeight * m.headerHeight);
        header->setBounds (0, 0, editor.getWidth(), headerHeight);
        for (juce::Component* overlay : { (juce::Component*) header->presetBrowser, (juce::Component*) header->overlaysManager->aboutOverlay.get(),
                                          (juce::Component*) header->overlaysManager->alertOverlay.get() })
            overlay->setBounds (0, headerHeight, editor.getWidth(), editor.getHeight() - headerHeight);
    }

    PresetBrowser& browser() { return *header->presetBrowser; }
    juce::File presetsFolder() const { return folders.presetsFolder(); }
    // Files keep the name as it was typed, while the list shows it in upper case: presetFile
    // ("Wide Pad") belongs to listed ("WIDE PAD").
    juce::File presetFile (const juce::String& name) const { return presetsFolder().getChildFile (name + ".tvprs"); }

    // Writes a user preset through the library, as if saved in an earlier session.
    void addUserPreset (const juce::String& name, std::vector<juce::String> categories = {})
    {
        ASSERT_TRUE (manager->savePreset (name, std::move (categories))) << name;
        // Needs the testEditor, so this cannot be used from beforeStart.
        testEditor->refresh();
    }

    // Searches what the current filters let through and compares case exactly. A preset hidden by
    // a search, directory or category gives null.
    Preset* listed (const juce::String& name)
    {
        for (auto* p : manager->getFilteredPresets())
            if (p->name == name)
                return p;
        return nullptr;
    }

    // Gives the first directory of the kind, so with several packs it is the first pack.
    PresetDirectory* directory (int kind)
    {
        for (auto* d : manager->directories)
            if (d->info.kind == kind)
                return d;
        return nullptr;
    }

    int directoryRow (int kind) { return browser().directoryModel.indexOfRow (directory (kind)); }
    int presetRow (const juce::String& name) { return browser().presetModel.indexOfRow (listed (name)); }

    // Reads the rows of the browser's own model, so it shows what the header passed on and not
    // just what the manager would return.
    std::vector<juce::String> listedNames()
    {
        std::vector<juce::String> names;
        for (auto* o : browser().presetModel.rows)
            names.push_back (o->name);
        return names;
    }

    // Runs between the manager's construction and its init (a test's hooks go in here).
    std::function<void (PresetManager&)> beforeInit;
    // Members are destroyed from the bottom up, so the folders, host and kernel declared here
    // outlive the manager that uses them.
    TemporaryFolders folders;
    FakePresetDelegate host;
    Quessel2DSPKernel kernel;
    std::unique_ptr<Quessel2PresetManager> manager;
    looktest::EditorStandIn editor;
    // The header takes plain pointers to these documents, so they are declared before it and
    // outlive it.
    std::unique_ptr<juce::XmlElement> icon, logo;
    std::unique_ptr<PluginHeader> header;
    std::unique_ptr<TestEditor> testEditor;
};

inline void savePicture (juce::Component& c, const juce::String& name)
{
    looktest::writePicture (looktest::render (c), "shell", name);
}
} // namespace shelltest
