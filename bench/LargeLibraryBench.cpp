#include "ProductBenchHome.h"
#include "engine/Quessel2Processor.h"
#include "platform/FolderProvider.h"
#include "presets/Quessel2PresetManager.h"
#include "ui/framework/Editor.h"
#include "ui/shell/PluginHeader.h"

#include "support/ThreadCpuClock.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

// What the message thread spends with a large library of user presets: creating and freeing an
// instance, and each browser action (opening, a tick of the editor's timer while the background
// work goes on, scrolling, a search keystroke, Save As, save, delete, closing). Every figure is
// the processor time of the message thread (CLOCK_THREAD_CPUTIME_ID), the longest of the repeats
// where an action is repeated; a browser action is meant to stay within one frame, 16 ms.
//
// The libraries: 5,000 presets of the size the product writes (5.4 KB), and 100,000 small ones.
// They are made in a scratch home under the temporary folder, never the user's. Two ways the
// presets reach an instance: present when it is created (BM_LargeLibrary), or arriving while it
// runs with its editor open (BM_LibraryArrives: the first browser open after they arrived).
//
// Run under a display (xvfb-run), with --benchmark_filter to pick one; each runs once.
namespace
{
double threadMs()
{
    return (double) ThreadCpuClock::now().time_since_epoch().count() * 1e-6;
}

// Delivers what components posted to the message queue (a text field reports its edits so).
void dispatchPosted()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}

template <typename Action>
double timed (Action&& action)
{
    const auto before = threadMs();
    action();
    return threadMs() - before;
}

// A scratch home whose user Presets folder receives `count` presets.
struct ScratchHome : TemporaryProductHome
{
    juce::File presetsFolder() const { return root.getChildFile ("Documents/QANDEL/QANDEL Tarvel/Presets"); }

    // Presets of the product's own size (a preset the product writes) for up to 5,000, small
    // ones with a category each beyond.
    void fill (int count, const juce::MemoryBlock& productPreset)
    {
        presetsFolder().createDirectory();
        const char* categories[] = { "soft", "hard", "textured", "experimental", "rythmic", "utils" };
        for (int i = 0; i < count; ++i)
        {
            juce::MemoryBlock small;
            if (count > 5000)
            {
                const auto text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                                "<key>Categories</key><array><string>")
                                  + categories[i % 6] + "</string></array><key>DryWet</key><real>"
                                  + juce::String (i % 100) + "</real></dict></plist>\n";
                small.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
            }
            const auto& data = count > 5000 ? small : productPreset;
            const auto path = presetsFolder().getChildFile ("User " + juce::String (i).paddedLeft ('0', 6) + ".tvprs");
            const int fd = ::open (path.getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd < 0 || ::write (fd, data.getData(), data.getSize()) != (ssize_t) data.getSize())
                std::abort();
            ::close (fd);
        }
    }
};

// A preset as the product writes it (about 5.4 KB), made once in a home of its own.
juce::MemoryBlock productPreset()
{
    ScratchHome home;
    Quessel2Processor writer;
    auto& manager = writer.getPresetManager();
    if (manager.savePreset ("Seed", { "soft" }).failed())
        std::abort();
    juce::MemoryBlock data;
    manager.getUserPresetFile ("Seed").loadFileAsData (data);
    return data;
}

// The product's editor on an instance, its timer stopped so that each tick is one measured call.
struct OpenEditor
{
    explicit OpenEditor (Quessel2Processor& processor)
    {
        editorMs = timed ([&] { editor.reset (dynamic_cast<Editor*> (processor.createEditor())); });
        editor->stopTimer();
        header = dynamic_cast<PluginHeader*> (editor->header);
        browser = header->presetBrowser;
        image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    }

    // One tick of the editor's timer and the paint of what it changed.
    double tick()
    {
        return timed ([&] {
            editor->timerCallback();
            paint();
        });
    }

    // What a browser action repaints: the browser over the pages, else the whole editor.
    void paint()
    {
        juce::Graphics g (image);
        auto& shown = browser->isVisible() ? static_cast<juce::Component&> (*browser) : *editor;
        shown.paintEntireComponent (g, false);
    }

    // The browser toggled by the header's preset name, then the tick that shows it.
    double toggleBrowser()
    {
        return timed ([&] {
            header->togglePresetBrowser();
            editor->timerCallback();
            paint();
        });
    }

    std::unique_ptr<Editor> editor;
    PluginHeader* header = nullptr;
    PresetBrowser* browser = nullptr;
    juce::Image image;
    double editorMs = 0.0;
};

struct Figures
{
    benchmark::State& state;
    void set (const char* name, double ms) { state.counters[name] = ms; }
    void keepLongest (const char* name, double ms) { state.counters[name] = std::max ((double) state.counters[name], ms); }
};

// The ticks of the editor's timer over `count` frames while the background work goes on.
double longestTick (OpenEditor& open, int count)
{
    double longest = 0.0;
    for (int i = 0; i < count; ++i)
    {
        longest = std::max (longest, open.tick());
        juce::Thread::sleep (16);
    }
    return longest;
}

// Every browser action once (or a few times), with the editor open on a large library.
void browse (OpenEditor& open, Figures& figures)
{
    auto& browser = *open.browser;

    figures.set ("tick_ms", longestTick (open, 30));

    for (int step = 0; step < 20; ++step)
        figures.keepLongest ("scroll_ms", timed ([&] {
                                 auto& bar = browser.presetList.getVerticalScrollBar();
                                 bar.setCurrentRangeStart (bar.getCurrentRangeStart() + bar.getCurrentRangeSize());
                                 open.paint();
                             }));
    figures.keepLongest ("scroll_ms", timed ([&] {
                             browser.presetList.scrollToEnsureRowIsOnscreen (browser.presetModel.getNumRows() - 1);
                             open.paint();
                         }));

    for (const auto* text : { "u", "s", "e", "r", " ", "1" })
        figures.keepLongest ("search_key_ms", timed ([&] {
                                 browser.searchField.insertTextAtCaret (text);
                                 dispatchPosted();
                                 open.paint();
                             }));
    for (int i = 0; i < 6; ++i)
        figures.keepLongest ("search_key_ms", timed ([&] {
                                 browser.searchField.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
                                 dispatchPosted();
                                 open.paint();
                             }));

    // A category filter on: the list then changes as categories are found.
    figures.set ("category_filter_ms", timed ([&] {
                     browser.categoriesSelector.buttons[1]->triggerClick();
                     dispatchPosted();
                     open.paint();
                 }));
    figures.keepLongest ("tick_ms", longestTick (open, 10));

    figures.set ("save_as_ms", timed ([&] {
                     // As the browser does: first the question whether a file would be replaced.
                     bool oneOfSeveral = false;
                     const auto overwriting = open.header->fileToOverwrite ("Bench New", oneOfSeveral);
                     open.header->saveAsRequested ("Bench New", { "hard" }, overwriting);
                     open.paint();
                 }));
    figures.set ("save_ms", timed ([&] {
                     open.header->saveRequested();
                     open.paint();
                 }));
    figures.set ("delete_ms", timed ([&] {
                     open.header->deleteRequested();
                     open.paint();
                 }));
    figures.set ("close_ms", open.toggleBrowser());
    figures.set ("open_again_ms", open.toggleBrowser());
}

// The presets are in the folder when the instance is created.
void BM_LargeLibrary (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto count = (int) state.range (0);
    const auto preset = productPreset();
    for (auto _ : state)
    {
        ScratchHome home;
        home.fill (count, preset);
        Figures figures { state };

        std::unique_ptr<Quessel2Processor> processor;
        figures.set ("create_ms", timed ([&] { processor = std::make_unique<Quessel2Processor>(); }));
        {
            OpenEditor open (*processor);
            figures.set ("editor_ms", open.editorMs);
            figures.set ("open_first_ms", open.toggleBrowser());
            browse (open, figures);
            figures.set ("editor_free_ms", timed ([&] { open.editor.reset(); }));
        }
        figures.set ("free_ms", timed ([&] { processor.reset(); }));
    }
}
BENCHMARK (BM_LargeLibrary)->Arg (5000)->Arg (100000)->Iterations (1)->Unit (benchmark::kMillisecond);

// The presets arrive while the instance runs with its editor open; the browser is then opened.
void BM_LibraryArrives (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto count = (int) state.range (0);
    const auto preset = productPreset();
    for (auto _ : state)
    {
        ScratchHome home;
        Figures figures { state };
        auto processor = std::make_unique<Quessel2Processor>();
        {
            OpenEditor open (*processor);
            home.fill (count, preset);
            figures.set ("open_first_ms", open.toggleBrowser());
            // The presets found reach the list over the next frames.
            figures.set ("tick_ms", longestTick (open, 60));
            figures.set ("listed", (double) open.browser->presetModel.getNumRows());
            browse (open, figures);
        }
        figures.set ("free_ms", timed ([&] { processor.reset(); }));
    }
}
BENCHMARK (BM_LibraryArrives)->Arg (5000)->Arg (100000)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
