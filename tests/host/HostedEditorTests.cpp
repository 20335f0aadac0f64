#include "HostSupport.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// The size the product's editor opens at: its 1000 x 500 design, narrowed to 0.8 of a screen
// that is too small for it.
juce::Point<int> expectedOpeningSize()
{
    int width = 1000;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        width = std::min (width, (int) (0.8f * (float) display->userArea.getWidth()));
    return { width, width / 2 };
}

// Audio blocks on a thread of their own, as a host's audio callback runs them.
struct AudioRunner
{
    explicit AudioRunner (juce::AudioPluginInstance& instance) : plugin (instance)
    {
        thread = std::thread ([this]
                              {
                                  juce::AudioBuffer<float> buffer (2, 512);
                                  int block = 0;
                                  while (running.load())
                                  {
                                      for (int ch = 0; ch < 2; ++ch)
                                          for (int i = 0; i < 512; ++i)
                                              buffer.setSample (ch, i, 0.3f * (float) std::sin (0.02 * (i + 512 * block)));
                                      process (plugin, buffer, 0, 512);
                                      ++block;
                                      blocks.fetch_add (1);
                                  }
                              });
    }
    ~AudioRunner()
    {
        running.store (false);
        thread.join();
    }
    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

TEST (HostedEditor, OpensAtTheDesignSizeAndResizesWithinItsLimits)
{
    auto plugin = loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    const auto size = expectedOpeningSize();
    EXPECT_EQ (editor->getWidth(), size.x);
    EXPECT_EQ (editor->getHeight(), size.y);

    if (hasDisplay())
    {
        // The host window asks the plug-in's view to constrain every new size.
        editor->addToDesktop (0);
        editor->setVisible (true);
        struct Request
        {
            int width, height, minWidth, maxWidth;
        };
        for (const auto& r : { Request { 1200, 600, 1200, 1200 }, Request { 3000, 1500, 1500, 1500 }, Request { 300, 150, 800, 800 },
                               Request { 1300, 500, 800, 1500 } })
        {
            editor->setSize (r.width, r.height);
            EXPECT_GE (editor->getWidth(), r.minWidth) << r.width;
            EXPECT_LE (editor->getWidth(), r.maxWidth) << r.width;
            EXPECT_NEAR (editor->getHeight() * 2, editor->getWidth(), 2) << r.width;
        }
        editor->removeFromDesktop();
    }
    editor.reset();
}

// Every editor lives while at least one audio block runs: each waits for a block to finish after
// it opened before it closes, so the two overlap however the threads are scheduled.
TEST (HostedEditor, FiftyOpenCloseCyclesWhileAudioRuns)
{
    using namespace std::chrono_literals;
    auto plugin = loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    AudioRunner audio (*plugin);
    for (int cycle = 0; cycle < 50; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << cycle;
        {
            const Watchdog watchdog (60s, "an audio block while the editor was open");
            const int opened = audio.blocks.load();
            while (audio.blocks.load() < opened + 2)
                std::this_thread::yield();
        }
        editor.reset();
    }
    EXPECT_GE (audio.blocks.load(), 100);
}
