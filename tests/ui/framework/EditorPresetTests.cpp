/*
 * Runs the editor's preset actions against a real preset library: save, load, search, filter by
 * category and delete. The editor passes each action to the library, and the header's list and
 * name button show the outcome. Name changes reach the button through timerCallback(), which the
 * test calls by hand instead of waiting for the timer. The library, its current preset and the
 * list in the header are shared through plain pointers, so a pointer to a preset is good only
 * until the library rebuilds its presets.
 */
#include "EditorTestSupport.h"
#include "support/ShellParts.h"

#include "presets/PresetManager.h"
#include "ui/shell/PluginHeader.h"
#include "ui/shell/ShellChrome.h"
#include "ui/views/ViewContainerBuilder.h"

using namespace TestIndex;

namespace
{
// The container tests' kernel behind a real preset library without factory presets: what the
// editor's preset actions work on.
class PresetEditorProcessor : public PluginProcessor
{
public:
    PresetEditorProcessor()
        : PluginProcessor (std::make_unique<ContainerTestKernel>(), "editortest",
                           std::make_unique<PresetManager> ("tvprs", nullptr, 0, "Default", new PresetParser()),
                           BusesProperties()
                               .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }
    // The fixture builds its Editor directly, so the processor has none to offer.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void processAudioSegment (juce::AudioBuffer<float>&, std::int64_t, std::int64_t) override {}
    // The cast holds because the constructor above always hands over a PresetManager.
    PresetManager& library() { return static_cast<PresetManager&> (*presetManager); }
};

class EditorPresetTest : public testing::Test
{
protected:
    // The home comes first and goes last, so it is in place for the whole life of the preset
    // library. The editor gets a plain pointer to the processor and must therefore be released
    // before it.
    void SetUp() override
    {
        home = std::make_unique<TemporaryHome>();
        processor = std::make_unique<PresetEditorProcessor>();
        editor = std::make_unique<Editor> (processor.get(), new EditorTestDesign(), new ViewContainerBuilder(), ShellChrome());
    }
    void TearDown() override
    {
        editor.reset();
        processor.reset();
        home.reset();
    }

    // Looks in the list the header shows after search and filter, not in the library's full set of
    // presets.
    bool lists (const juce::String& name) const
    {
        const auto names = listed();
        return std::find (names.begin(), names.end(), name) != names.end();
    }

    std::vector<juce::String> listed() const
    {
        // Names are copied out, so the result stays usable after the presets have been rebuilt.
        std::vector<juce::String> names;
        for (auto* preset : shellHeader (*editor).presetList)
            names.push_back (preset->name);
        return names;
    }

    std::unique_ptr<TemporaryHome> home;
    std::unique_ptr<PresetEditorProcessor> processor;
    std::unique_ptr<Editor> editor;
};
} // namespace

TEST_F (EditorPresetTest, SavingLoadingSearchingAndDeletingGoThroughThePresetLibrary)
{
    auto& library = processor->library();
    // Editor, header and processor must all point to the same library, or a save would not show up
    // in the header.
    EXPECT_EQ (editor->presetManager, &library);
    EXPECT_EQ (shellHeader (*editor).presetManager, &library);
    EXPECT_EQ (shellHeader (*editor).delegate, editor.get());

    auto* mix = processor->parameters.getParameter ("Mix");
    // The host side works with values from 0 to 1, so the plain 70 is converted first.
    mix->setValueNotifyingHost (mix->convertTo0to1 (70.0f));
    editor->savePresetAs ("My Tone", { "soft" }, {});
    ASSERT_NE (library.currentPreset, nullptr);
    // Names are stored in capitals, and later lookups have to use that form.
    EXPECT_EQ (library.currentPreset->name, "MY TONE");
    Preset* saved = library.currentPreset;
    EXPECT_TRUE (juce::File (saved->file).existsAsFile());
    EXPECT_EQ (library.getPresetCategories (saved), (std::vector<juce::String> { "soft" }));
    EXPECT_TRUE (lists ("MY TONE"));

    // Raised by hand so that the next tick has a change to show; the tick also clears the flag, as
    // checked below.
    library.presetChanged = true;
    editor->timerCallback();
    EXPECT_EQ (shellHeader (*editor).presetNameButton.getButtonText(), "MY TONE");
    EXPECT_FALSE (library.presetChanged.load());

    // A parameter change marks the preset modified; the next tick shows it.
    mix->setValueNotifyingHost (mix->convertTo0to1 (20.0f));
    editor->timerCallback();
    EXPECT_EQ (shellHeader (*editor).presetNameButton.getButtonText(), "*MY TONE");

    // Saved under another name, then the first preset loaded back. A save rescans the user
    // presets, so the first preset is looked up again rather than kept as a pointer.
    editor->savePresetAs ("Other", {}, {});
    ASSERT_NE (library.currentPreset, nullptr);
    EXPECT_EQ (library.currentPreset->name, "OTHER");
    saved = nullptr;
    for (auto* preset : library.presets)
        if (preset->name == "MY TONE")
            saved = preset;
    ASSERT_NE (saved, nullptr);
    editor->loadPreset (saved);
    EXPECT_EQ (library.currentPreset, saved);
    // Mix was moved to 20 after the first save, so reading 70 again proves that the load restored
    // the stored value.
    EXPECT_NEAR (mix->convertFrom0to1 (mix->getValue()), 70.0f, 0.01f);
    editor->timerCallback();
    EXPECT_EQ (shellHeader (*editor).presetNameButton.getButtonText(), "MY TONE");

    editor->setSearchText ("zzz");
    // No preset name matches the search; the empty text below lifts it again.
    EXPECT_TRUE (listed().empty());
    editor->setSearchText ({});
    EXPECT_FALSE (listed().empty());
    editor->setCategoryFilter ({ "hard" });
    // "My Tone" was saved under "soft" and "Other" under no category, so a filter on "hard" leaves
    // nothing.
    EXPECT_TRUE (listed().empty());
    editor->setCategoryFilter ({});

    // The path is taken out before the delete, because the preset must not be read through this
    // pointer afterwards.
    const auto file = juce::File (saved->file);
    editor->deletePreset (saved);
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_FALSE (lists ("MY TONE"));
}
