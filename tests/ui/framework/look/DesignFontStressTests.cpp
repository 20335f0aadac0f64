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
