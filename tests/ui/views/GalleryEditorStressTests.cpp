#include "EffectsViewTestSupport.h"
#include "GalleryDesign.h"

#include "support/Watchdog.h"
#include "ui/framework/Editor.h"
#include "ui/views/GranulizerView.h"
#include "ui/views/MultiOscilloscopeView.h"
#include "ui/shell/ShellChrome.h"
#include "ui/views/ViewContainerBuilder.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
class GalleryEditorStress : public EffectsViewTest
{
protected:
    void TearDown() override
    {
        galleryEditor.reset();
        EffectsViewTest::TearDown();
    }

    // Declared first: the curves it owns are written by the second thread until it stops.
    GalleryFeeds feeds;
    std::unique_ptr<Editor> galleryEditor;
};
} // namespace

// The audio thread's side, played by a second thread, writes every display slot and modulation
// flag of the kernel, the table's curves, and moves every host parameter as automation would,
// while the message thread runs the editor's tick, animates and paints the whole editor, page by
// page and at two sizes; then the editor closes while the writer still runs. ThreadSanitizer
// must see no race, and nothing may crash.
TEST_F (GalleryEditorStress, DisplaySlotsAndAutomationWhileTheGalleryEditorTicksPaintsAndCloses)
{
    galleryEditor = std::make_unique<Editor> (fx.get(), new GalleryDesign(), new ViewContainerBuilder(), ShellChrome());
    auto& e = *galleryEditor;
    feeds.handOver (e);
    feeds.publishDisplayValues (*fx);
    auto* scope = dynamic_cast<MultiOscilloscopeContainer*> (e.containers.at (FxIndex::ScopeDisplay));
    auto* granulizer = dynamic_cast<GranulizerViewContainer*> (e.containers.at (FxIndex::GrainDisplay));
    ASSERT_NE (scope, nullptr);
    ASSERT_NE (granulizer, nullptr);

    auto& kernel = fx->testKernel();
    std::vector<juce::RangedAudioParameter*> hostParameters;
    for (auto* entry : kernel.parameterList->byIndex)
        if (auto* host = fx->parameters.getParameter (juce::String (entry->identifier)))
            hostParameters.push_back (host);
    ASSERT_FALSE (hostParameters.empty());

    std::atomic<bool> running { true };
    std::atomic<bool> editorClosed { false };
    std::atomic<int> writes { 0 }, writesAfterClose { 0 };
    std::thread audio ([&] {
        juce::Random random (11);
        const float specials[] { std::nanf (""), INFINITY, -INFINITY };
        int n = 0;
        while (running.load())
        {
            const float v = std::sin ((float) n * 0.013f);
            for (auto* entry : kernel.parameterList->byIndex)
            {
                auto* slot = kernel.displayValues[(std::size_t) entry->index];
                for (int k = 0; slot != nullptr && k < entry->displaySlots; ++k)
                    slot[k].store (n % 101 == 0 ? specials[n % 3] : -40.0f + 50.0f * v + (float) k, std::memory_order_relaxed);
                if (auto* flag = kernel.modulatedFlags[(std::size_t) entry->index])
                    flag->store ((std::uint8_t) (n % 2), std::memory_order_relaxed);
            }
            for (int k = 0; k < GalleryFeeds::tableFrames * GalleryFeeds::pointsPerFrame; ++k)
                feeds.curves[(std::size_t) k].store (v * (float) (k % GalleryFeeds::pointsPerFrame) / (float) GalleryFeeds::pointsPerFrame,
                                                     std::memory_order_relaxed);
            feeds.frameCount.store (1 + n % GalleryFeeds::tableFrames, std::memory_order_relaxed);
            feeds.tableChanged.store (true, std::memory_order_release);
            for (int i = 0; i < 4; ++i)
                hostParameters[(std::size_t) random.nextInt ((int) hostParameters.size())]->setValueNotifyingHost (random.nextFloat());
            ++writes;
            if (editorClosed.load())
                ++writesAfterClose;
            ++n;
            std::this_thread::yield();
        }
    });

    const auto pageCount = (int) e.design->pages.size();
    std::vector<Grain> grains (24);
    for (int tick = 0; tick < 240; ++tick)
    {
        if (tick % 20 == 0)
            e.pageSelected ((tick / 20) % pageCount);
        if (tick == 120)
            e.setSize (800, 400);
        e.timerCallback();
        scope->view->advance (16);
        for (std::size_t i = 0; i < grains.size(); ++i)
        {
            grains[i].depthPosition = 2000.0f + 900.0f * (float) i;
            grains[i].length = 4000.0f;
            grains[i].progress = (float) ((tick + (int) i) % 30) / 30.0f;
        }
        granulizer->grainsView->grains = grains;
        juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        {
            juce::Graphics g (image);
            e.paintEntireComponent (g, false);
        }
        if (tick % 30 == 0)
        {
            pump (1);
            // The writer keeps pace with the ticks, however the threads are scheduled.
            while (writes.load() <= tick / 30)
                std::this_thread::yield();
        }
    }
    const int writesWhileOpen = writes.load();

    galleryEditor.reset();
    editorClosed.store (true);
    // The writer goes on for a while after the editor has gone.
    {
        const Watchdog watchdog (std::chrono::seconds (60), "the writer after the editor closed");
        while (writesAfterClose.load() < 50)
            std::this_thread::yield();
    }
    running.store (false);
    audio.join();

    EXPECT_GT (writesWhileOpen, 0);
    EXPECT_GT (writesAfterClose.load(), 0) << "the editor closed while the writer ran";
    EXPECT_FALSE (fx->testKernel().publishDisplay.load()) << "a closed editor stops the display publishing";
}

// Automation keeps moving every host parameter while gallery editors open, tick, paint and
// close one after another: each container stops listening before any part of it is torn down.
TEST_F (GalleryEditorStress, EditorsOpenAndCloseWhileAutomationRuns)
{
    auto& kernel = fx->testKernel();
    std::vector<juce::RangedAudioParameter*> hostParameters;
    for (auto* entry : kernel.parameterList->byIndex)
        if (auto* host = fx->parameters.getParameter (juce::String (entry->identifier)))
            hostParameters.push_back (host);

    std::atomic<bool> running { true };
    std::atomic<int> writes { 0 };
    std::thread automation ([&] {
        juce::Random random (5);
        while (running.load())
        {
            for (auto* host : hostParameters)
                host->setValueNotifyingHost (random.nextFloat());
            ++writes;
        }
    });

    for (int round = 0; round < 8; ++round)
    {
        galleryEditor = std::make_unique<Editor> (fx.get(), new GalleryDesign(), new ViewContainerBuilder(), ShellChrome());
        feeds.handOver (*galleryEditor);
        galleryEditor->pageSelected (round % (int) galleryEditor->design->pages.size());
        // The automation writes while each editor is open, however the threads are scheduled.
        const int writesAtOpen = writes.load();
        for (int tick = 0; tick < 5 || writes.load() < writesAtOpen + 2; ++tick)
            galleryEditor->timerCallback();
        juce::Image image (juce::Image::ARGB, galleryEditor->getWidth(), galleryEditor->getHeight(), true);
        {
            juce::Graphics g (image);
            galleryEditor->paintEntireComponent (g, false);
        }
        galleryEditor.reset();
    }
    running.store (false);
    automation.join();
    EXPECT_GT (writes.load(), 0);
}
