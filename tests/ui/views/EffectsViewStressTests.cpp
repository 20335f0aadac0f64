/*
 * Drives five effect views on the message thread while a second thread writes the atomics they
 * read, to bring out data races and failures on non-finite input. The two sides share the kernel's
 * display slots, two parameters and a local table of curves with its frame count and change flag.
 * Views and buffers are set up before the thread starts, and the thread is joined before they go
 * out of scope.
 */
#include "EffectsViewTestSupport.h"

#include "ui/views/CompressorViews.h"
#include "ui/views/MultibandCompressorView.h"
#include "ui/views/MutableContainer.h"
#include "ui/views/WavetableView.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
class EffectsViewStressTest : public EffectsViewTest
{
};
} // namespace

// The audio thread's side, played by a second thread: it publishes display values (NaN and
// infinities among them), moves host parameters (their listeners run on that thread) and hands
// over a changing table, while the message thread refreshes and paints every view.
TEST_F (EffectsViewStressTest, DisplaySlotsFedFromAnotherThreadWhileViewsRefreshAndPaint)
{
    CompressorViewContainer compressor (fx->entryAt (FxIndex::CompDisplay), fx->parameterAt (FxIndex::CompThreshold), fx->parameterAt (FxIndex::CompSlope), "c");
    DoubleCompressorViewContainer dbl (fx->entryAt (FxIndex::Tail), "d");
    std::vector<Parameter*> thresholds;
    // Relies on the six threshold indices being consecutive, lower before upper in each band: 31
    // to 36.
    for (int i = FxIndex::LowLower; i <= FxIndex::HighUpper; ++i)
        thresholds.push_back (fx->parameterAt (i));
    MultibandCompressorContainer bands (fx->entryAt (FxIndex::BandDisplay), thresholds, "b");
    MutableContainer mutableView ({ fx->parameterAt (FxIndex::MutableA), fx->parameterAt (FxIndex::MutableB), fx->parameterAt (FxIndex::MutableC) }, "m");
    MutableRowSpec spec { 0, 0, 10, " dB", nullptr, nullptr, 1 };
    MutableRowEntry entry { "A", &spec };
    MutableContainer::RowSpecs specs { { "Volume", { &entry, &entry } } };
    mutableView.rowSpecs = &specs;
    mutableView.sliders[0]->setVisible (true);
    mutableView.knobs[1]->setVisible (true);
    mutableView.rows.push_back (std::make_unique<MutableRow> (MutableRow { mutableView.sliders[0].get(), 1 }));
    mutableView.rows.push_back (std::make_unique<MutableRow> (MutableRow { mutableView.knobs[1].get(), 1 }));
    WavetableViewContainer table (fx->parameterAt (FxIndex::TablePosition), fx->parameterAt (FxIndex::TableSecond), "t");

    constexpr int frames = 4;
    // 400 floats per frame, so 1600 in all, with the frames laid end to end.
    auto curves = std::make_unique<std::atomic<float>[]> ((size_t) (frames * 400));
    std::atomic<int> frameCount { 1 };
    std::atomic<bool> changed { true };
    table.setTableDisplay ({ curves.get(), frames, &frameCount, &changed });

    placeFx (compressor, 150, 150);
    placeFx (dbl, 150, 150, 170);
    placeFx (bands, 240, 150, 10, 170);
    placeFx (mutableView, 80, 150, 260, 170);
    placeFx (table, 200, 150, 330);

    std::atomic<bool> stop { false };
    // The lambda captures locals by reference, so they must outlive the thread. An ASSERT between
    // here and join() could return early and destroy a joinable std::thread, which ends the
    // process.
    std::thread audio ([&] {
        const float specials[] = { std::nanf (""), INFINITY, -INFINITY };
        int n = 0;
        while (! stop.load())
        {
            const float v = std::sin ((float) n * 0.01f);
            // Five floats span three entries, 2 + 2 + 1. As 97 is no multiple of 3, the special
            // values take turns: n = 0 stores NaN, 97 infinity, 194 minus infinity.
            for (int i = 0; i < 5; ++i)
                fx->slot (FxIndex::CompDisplay)[i].store (n % 97 == 0 ? specials[n % 3] : -30.0f + 20.0f * v);
            for (int i = 0; i < 6; ++i)
                fx->slot (FxIndex::BandDisplay)[i].store (-40.0f + 30.0f * v);
            fx->slot (FxIndex::Tail)->store (n % 89 == 0 ? specials[n % 3] : -20.0f * v);
            fx->slot (FxIndex::TablePosition)->store (0.5f + 0.5f * v);
            fx->slot (FxIndex::TableSecond)->store (v);
            for (int k = 0; k < frames * 400; ++k)
                curves[(size_t) k].store (v * (float) (k % 400) / 400.0f, std::memory_order_relaxed);
            // Cycles through 1, 2, 3 and 4, so it never exceeds the allocated frames.
            frameCount.store (1 + n % frames, std::memory_order_relaxed);
            // Stored last and with release order: a reader that acquires the flag also sees the
            // relaxed writes before it.
            changed.store (true, std::memory_order_release);
            fx->setPlain (FxIndex::MutableA, 0.5f + 0.5f * v);
            fx->setPlain (FxIndex::LowUpper, -20.0f + 10.0f * v);
            ++n;
            std::this_thread::yield();
        }
    });

    for (int tick = 0; tick < 150; ++tick)
    {
        for (UIContainer* c : std::initializer_list<UIContainer*> { &compressor, &dbl, &bands, &mutableView, &table })
        {
            c->refresh();
            renderComponent (*c);
        }
    }
    stop.store (true);
    audio.join();
    // The race check comes from running under ThreadSanitizer; this line itself tests nothing.
    SUCCEED() << "ThreadSanitizer reports no race";
    EXPECT_FALSE (std::isnan (mutableView.sliders[0]->lookAndFeel.fixedText.getFloatValue()));
}
