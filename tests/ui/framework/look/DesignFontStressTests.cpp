#include "ui/framework/look/ComboBoxLookAndFeel.h"
#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/DesignMetrics.h"
#include "ui/framework/look/PresetButtonLookAndFeel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// First use of the fonts from several threads at once: each static is made once, every caller
// gets a copy sharing its typeface, and sizing the copies is independent. Metrics installed on
// one thread never leak into another.
TEST (DesignFontStress, ConcurrentFirstUseAndPerThreadMetrics)
{
    constexpr int numThreads = 4;
    std::atomic<int> ready { 0 };
    std::vector<const juce::Typeface*> designFaces (numThreads), comboFaces (numThreads), presetFaces (numThreads);
    std::vector<int> failures (numThreads, 0);
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t] {
            auto metrics = DesignMetrics::compute (500.0f, true, false);
            metrics.currentHeight = 400.0f + 100.0f * static_cast<float> (t);
            const ScopedDesignMetrics installed (metrics);
            const float expectedLine = getLineThickness (metrics);

            ++ready;
            while (ready.load() < numThreads)
                std::this_thread::yield();

            for (int i = 0; i < 200; ++i)
            {
                const auto font = getDesignFont();
                if (font.getHeight() != metrics.scaled (metrics.fontUnit) || getLineThickness() != expectedLine)
                    ++failures[(size_t) t];
                designFaces[(size_t) t] = font.getTypefacePtr().get();
                comboFaces[(size_t) t] = ComboBoxLookAndFeel::baseFont().getTypefacePtr().get();
                presetFaces[(size_t) t] = PresetButtonLookAndFeel::baseFont().getTypefacePtr().get();
            }
        });
    for (auto& t : threads)
        t.join();

    for (int t = 0; t < numThreads; ++t)
    {
        EXPECT_EQ (failures[(size_t) t], 0) << "thread " << t;
        EXPECT_EQ (designFaces[(size_t) t], designFaces[0]);
        EXPECT_EQ (comboFaces[(size_t) t], comboFaces[0]);
        EXPECT_EQ (presetFaces[(size_t) t], presetFaces[0]);
    }
    ASSERT_NE (designFaces[0], nullptr);
    // The installs ended with their threads.
    EXPECT_EQ (DesignMetrics::current().currentHeight, 1.0f);
}

// Text measured and glyph outlines read from several threads at once with the one typeface of
// the process, each thread asking for characters no text has used before in its own order, so
// that glyphs are added while others are read: every thread measures every text alike (under
// ThreadSanitizer, a glyph added under a reader shows up as a report). Drawing is left out:
// JUCE's glyph cache of its software renderer is not made for several threads.
TEST (DesignFontStress, ConcurrentGlyphLoadingOnTheSharedTypeface)
{
    constexpr int numThreads = 4;
    // Latin Extended-A and B: nothing else in the tests draws them.
    std::vector<juce::String> texts;
    for (juce::juce_wchar c = 0x100; c < 0x240; c += 4)
        texts.push_back (juce::String::charToString (c) + juce::String::charToString (c + 1) + juce::String::charToString (c + 2)
                         + juce::String::charToString (c + 3));

    std::atomic<int> ready { 0 };
    std::vector<std::vector<float>> widths ((size_t) numThreads, std::vector<float> (texts.size(), 0.0f));
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t] {
            auto font = makeEmbeddedFont (oswaldLightData());
            font.setHeight (20.0f);
            auto typeface = font.getTypefacePtr();
            ++ready;
            while (ready.load() < numThreads)
                std::this_thread::yield();
            for (size_t k = 0; k < texts.size(); ++k)
            {
                // Forwards on even threads, backwards on odd ones.
                const size_t i = (t % 2 == 0) ? k : texts.size() - 1 - k;
                widths[(size_t) t][i] = font.getStringWidthFloat (texts[i]);
                // A glyph's number in this typeface is its character.
                juce::Path outline;
                if (! typeface->getOutlineForGlyph ((int) texts[i][0], outline) || outline.isEmpty())
                    widths[(size_t) t][i] = -1.0f;
            }
        });
    for (auto& t : threads)
        t.join();

    for (int t = 1; t < numThreads; ++t)
        EXPECT_EQ (widths[(size_t) t], widths[0]) << "thread " << t;
    EXPECT_GT (widths[0][0], 0.0f);
}
