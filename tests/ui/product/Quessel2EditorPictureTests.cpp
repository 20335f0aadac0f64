#include "EveryModulatorOn.h"
#include "Quessel2EditorTestSupport.h"
#include "../framework/EditorTestSupport.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace juce
{
// JUCE's own dispatch step (no public header declares it): with false it waits for the next
// event instead of returning at once.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace P = Quessel2ParameterIndex;

namespace
{
// A host's event loop sleeps until the next event arrives. JUCE's runDispatchLoopUntil instead
// polls every millisecond, which costs the message thread several per cent of a core of its own
// and would be counted against the editor; the measurement runs the host's way.
void runEventLoopLikeAHost (int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    while (std::chrono::steady_clock::now() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

double threadCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
           + 1.0e-6 * (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}
} // namespace

class Quessel2EditorPictures : public Quessel2EditorTest
{
protected:
    // The resize corner lies over the bottom-right corner of the page: what the page draws there
    // must be only the section's frame and wash, so that the corner hides no meter and no control.
    void expectNothingUnderTheResizeCorner (const juce::String& where)
    {
        juce::Component* corner = nullptr;
        for (auto* child : editor->getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                corner = child;
        ASSERT_NE (corner, nullptr) << where;
        ASSERT_TRUE (corner->isVisible()) << where;
        const auto area = corner->getBounds();
        corner->setVisible (false);
        const auto under = editor->createComponentSnapshot (area, true, 1.0f);
        corner->setVisible (true);

        // Beneath, only the editor's background, a section's frame (the background too) and the
        // wash of the section under the corner, the same colour along each row.
        const Section* section = nullptr;
        for (const auto& entry : editor->design->pages[(std::size_t) processor->currentPageIndex]->entries)
            if (entry.section != nullptr && editor->getLocalArea (entry.section, entry.section->getLocalBounds()).contains (area.getCentre()))
                section = entry.section;
        ASSERT_NE (section, nullptr) << where;
        const auto sectionArea = editor->getLocalArea (section, section->getLocalBounds());
        const juce::Colour background (Palette::background), colour (section->colour);
        const auto near = [] (juce::Colour pixel, float r, float g, float b)
        { return std::abs ((float) pixel.getRed() - r) <= 4.0f && std::abs ((float) pixel.getGreen() - g) <= 4.0f && std::abs ((float) pixel.getBlue() - b) <= 4.0f; };
        int drawn = 0;
        for (int y = 0; y < under.getHeight(); ++y)
        {
            const float bottom = (float) std::max (0, sectionArea.getHeight() - 2);
            const float alpha = 54.0f + (3.0f - 54.0f) * ((float) (area.getY() + y - sectionArea.getY()) - 1.0f) / (bottom - 1.0f);
            const auto mix = [alpha] (juce::uint8 bg, juce::uint8 c) { return (float) bg + ((float) c - (float) bg) * alpha / 255.0f; };
            for (int x = 0; x < under.getWidth(); ++x)
            {
                const auto pixel = under.getPixelAt (x, y);
                if (! near (pixel, background.getRed(), background.getGreen(), background.getBlue())
                    && ! near (pixel, mix (background.getRed(), colour.getRed()), mix (background.getGreen(), colour.getGreen()),
                               mix (background.getBlue(), colour.getBlue())))
                    ++drawn;
            }
        }
        EXPECT_EQ (drawn, 0) << where << ": something is drawn under the resize corner at " << area.toString();
    }

    // Every modulator running and a few controls off their defaults, so that the pictures show
    // live values.
    void everyModulatorOn()
    {
        turnEveryModulatorOn ([this] (int index, float value) { setPlain (index, value); },
                              [this] (int index) { return std::pair { parameterAt (index)->minimum, parameterAt (index)->maximum }; });
    }
};

// Each page at the smallest, the design and the largest size, with audio running: written under
// the build folder for a person to look at.
TEST_F (Quessel2EditorPictures, EveryPageAtThreeSizes)
{
    everyModulatorOn();
    for (const auto& [width, height] : { std::pair { 800, 400 }, std::pair { 1000, 500 }, std::pair { 1500, 750 } })
    {
        open (width, height);
        ASSERT_EQ (editor->getWidth(), width);
        for (int page = 0; page < 4; ++page)
        {
            editor->pageSelected (page);
            for (int t = 0; t < 8; ++t)
            {
                runBlocks (4);
                tick();
            }
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            ASSERT_EQ (image.getWidth(), width);
            const juce::String name = juce::String (editor->design->pages[(std::size_t) page]->name).toLowerCase() + "-"
                                      + juce::String (width) + "x" + juce::String (height);
            writeProductPicture (image, name);
            expectSectionsDrawn (image, *editor, *editor->design->pages[(std::size_t) page], name);
            expectNothingUnderTheResizeCorner (name);
        }
        editor.reset();
    }
}

// Figures, not a pass/fail check: the time to open the editor (first and later opens) and the
// message thread's CPU while it is open on each page, on screen, with audio running in real
// time and every modulator on. Run with --gtest_also_run_disabled_tests.
TEST_F (Quessel2EditorPictures, DISABLED_BenchmarkOpenTimeAndMessageThreadCpu)
{
    everyModulatorOn();
    for (int n = 0; n < 4; ++n)
    {
        // Wall clock and the message thread's own processor time: on a busy machine the second
        // leaves out the time other processes held the core.
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        open();
        const auto built = std::chrono::steady_clock::now();
        const double cpuBuilt = threadCpuSeconds();
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        const auto painted = std::chrono::steady_clock::now();
        const double cpuPainted = threadCpuSeconds();
        std::printf ("open %d: %.1f ms to build, %.1f ms with the first paint; message-thread CPU %.1f ms and %.1f ms\n", n + 1,
                     std::chrono::duration<double, std::milli> (built - start).count(),
                     std::chrono::duration<double, std::milli> (painted - start).count(),
                     1000.0 * (cpuBuilt - cpuStart), 1000.0 * (cpuPainted - cpuStart));
        editor.reset();
    }

    std::atomic<bool> running { true };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 512);
                           juce::MidiBuffer midi;
                           auto next = std::chrono::steady_clock::now();
                           int block = 0;
                           while (running.load())
                           {
                               fillSine (buffer, (std::int64_t) 512 * block, 0.4f, 0.02f);
                               processor->processBlock (buffer, midi);
                               ++block;
                               next += std::chrono::microseconds (10667);
                               std::this_thread::sleep_until (next);
                           }
                       });

    // What the loop costs with no editor open, for comparison.
    {
        runEventLoopLikeAHost (300);
        const double cpuStart = threadCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        runEventLoopLikeAHost (3000);
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
        std::printf ("no editor: message thread %.1f %% of a core\n", 100.0 * (threadCpuSeconds() - cpuStart) / wall);
    }

    // TARVEL_BENCH_PAGE (a page number) narrows the run to one page, for a profiler.
    const int onlyPage = juce::SystemStats::getEnvironmentVariable ("TARVEL_BENCH_PAGE", "-1").getIntValue();
    for (const auto& [width, height] : { std::pair { 800, 400 }, std::pair { 1000, 500 }, std::pair { 1500, 750 } })
    {
        open (width, height);
        editor->addToDesktop (0);
        editor->setVisible (true);
        runEventLoopLikeAHost (300);
        for (int page = 0; page < 4; ++page)
        {
            if (onlyPage >= 0 && page != onlyPage)
                continue;
            editor->pageSelected (page);
            runEventLoopLikeAHost (300);
            const double cpuStart = threadCpuSeconds();
            const auto wallStart = std::chrono::steady_clock::now();
            runEventLoopLikeAHost (3000);
            const double cpu = threadCpuSeconds() - cpuStart;
            const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
            std::printf ("%d x %d, page %s: message thread %.1f %% of a core\n", width, height,
                         editor->design->pages[(std::size_t) page]->name.c_str(), 100.0 * cpu / wall);
        }
        editor->removeFromDesktop();
        editor.reset();
    }
    running.store (false);
    audio.join();
    SUCCEED();
}
