#include "EffectsViewTestSupport.h"
#include "SampleViewTestSupport.h"

#include "ui/views/ViewContainerBuilder.h"
#include "ui/framework/look/DesignFont.h"

#include <cstring>
#include <limits>
#include <set>

namespace
{
// Records what the control view hands on.
struct CursorRecorder : SampleControlViewDelegate
{
    void sampleStartMoved (float p) override { moves.push_back ({ 0, p }); }
    void sampleEndMoved (float p) override { moves.push_back ({ 1, p }); }
    void markerMoved (float p) override { moves.push_back ({ 2, p }); }
    void cursorDragStarted (int i) override { started.push_back (i); }
    void cursorDragEnded (int i) override { ended.push_back (i); }
    std::vector<std::pair<int, float>> moves;
    std::vector<int> started, ended;
};

class SampleViewTest : public ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        sampler = std::make_unique<SampleTestProcessor>();
        container = std::make_unique<SampleViewContainer> (sampler->parameterAt (SampleIndex::Main), sampler->sampleParameters(), "sample");
        editor->addAndMakeVisible (*container);
        container->setBounds (editor->units (10), editor->units (10), editor->units (400), editor->units (200));
        container->delegate = editor.get();
        samplerBindings = makeBindings (*sampler);
        container->attach (*samplerBindings);
        folder = juce::File::createTempFile ("samples");
        folder.createDirectory();
    }
    void TearDown() override
    {
        folder.deleteRecursively();
        container.reset();
        editor.reset();
        samplerBindings.reset();
        sampler.reset();
        ContainerTest::TearDown();
    }
    SampleView& view() { return *container->sampleView; }
    // What the editor's timer does: hands the changes to the subscribers, then refreshes.
    void tick()
    {
        samplerBindings->deliverPending();
        container->refresh();
    }
    SampleControlView& controls() { return *view().window->controlView; }
    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }
    void press (juce::Component& target, juce::Point<float> at, bool right = false)
    {
        target.mouseDown (mouseEvent (target, at, juce::ModifierKeys (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier)));
    }
    void move (juce::Component& target, juce::Point<float> at, bool right = false)
    {
        target.mouseDrag (mouseEvent (target, at, juce::ModifierKeys (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier)));
    }
    void release (juce::Component& target, juce::Point<float> at)
    {
        target.mouseUp (mouseEvent (target, at, juce::ModifierKeys()));
    }

    std::unique_ptr<SampleTestProcessor> sampler;
    std::unique_ptr<ParameterBindings> samplerBindings;
    std::unique_ptr<SampleViewContainer> container;
    juce::File folder;
};

// Where each page of a whole Ogg file starts: at each capture pattern (the test signal's
// packets hold none).
std::vector<std::size_t> oggPageStarts (const juce::MemoryBlock& bytes)
{
    std::vector<std::size_t> starts;
    const auto* data = static_cast<const char*> (bytes.getData());
    for (std::size_t at = 0; at + 4 <= bytes.getSize(); ++at)
        if (std::memcmp (data + at, "OggS", 4) == 0)
            starts.push_back (at);
    return starts;
}

// A stream of a stated length that reads as a valid WAV header followed by silence, without
// holding the bytes: the header of a file too big to keep.
class HugeWavStream : public juce::InputStream
{
public:
    explicit HugeWavStream (juce::int64 dataBytes) : total (44 + dataBytes)
    {
        juce::MemoryOutputStream out (header, false);
        out.write ("RIFF", 4);
        out.writeInt ((int) 0xffffffff);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (2);
        out.writeInt (44100);
        out.writeInt (44100 * 4);
        out.writeShort (4);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt ((int) (std::uint32_t) dataBytes);
    }
    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    int read (void* dest, int bytes) override
    {
        const auto n = (int) std::min<juce::int64> (bytes, total - position);
        for (int i = 0; i < n; ++i)
        {
            const auto at = position + i;
            static_cast<char*> (dest)[i] = at < (juce::int64) header.getSize() ? static_cast<const char*> (header.getData())[at] : 0;
        }
        position += n;
        return n;
    }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        position = juce::jlimit ((juce::int64) 0, total, p);
        return true;
    }

private:
    juce::MemoryBlock header;
    juce::int64 total, position = 0;
};
} // namespace

// ---- Window: envelope, layout, cursors ----

TEST (SampleWaveformTest, EnvelopeStaysInsideTheSampleForwardAndReversed)
{
    // A ramp makes the point that reads the last samples obvious; ASan reports any read past
    // either end.
    for (int count : { 1, 1000, 1601, 1999, 10000, 1 << 18 })
        for (bool reverse : { false, true })
        {
            std::vector<float> ramp ((std::size_t) count);
            for (int i = 0; i < count; ++i)
                ramp[(std::size_t) i] = (float) (i + 1) / (float) count;
            SampleWaveform waveform;
            waveform.samples = ramp.data();
            waveform.sampleCount = (std::uint64_t) count;
            waveform.reverse = reverse;
            waveform.computeMinMax();
            SCOPED_TRACE (testing::Message() << count << (reverse ? " reversed" : " forward"));
            EXPECT_EQ (waveform.interpolated, count < 1600);
            const float first = waveform.upper.front(), last = waveform.upper.back();
            if (count >= 1000)
            {
                // Forward the envelope rises from the start; reversed it starts at the end.
                EXPECT_EQ (reverse, first > last);
                EXPECT_NEAR (reverse ? first : last, 1.0f, 3.0f / 800.0f);
            }
            for (std::size_t i = 0; ! waveform.interpolated && i < 800; ++i)
                ASSERT_LE (waveform.lower[i], waveform.upper[i]);
        }
}

TEST (SampleWaveformTest, LongSamplesAreAddressedSampleBySample)
{
    // Beyond 2^24 samples a float position steps by two: an alternating 0/1 sample would then
    // read as all zeros or all ones when zoomed to single samples.
    const std::uint64_t count = (1u << 24) + 3'000'000;
    std::vector<float> alternating ((std::size_t) count);
    for (std::size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = (float) (i & 1);
    SampleWaveform waveform;
    waveform.samples = alternating.data();
    waveform.sampleCount = count;
    waveform.visibleStart = 0.95f;
    waveform.visibleEnd = 0.95f + 400.0f / (float) count;
    waveform.computeMinMax();
    ASSERT_TRUE (waveform.interpolated);
    EXPECT_GT (waveform.positions[0], (double) (1u << 24));
    const auto [low, high] = std::minmax_element (waveform.upper.begin(), waveform.upper.end());
    EXPECT_NEAR (*low, 0.0f, 0.05f);
    EXPECT_NEAR (*high, 1.0f, 0.05f);
}

TEST_F (SampleViewTest, CursorsStandAtTheirPositionsAndStayGrabbableAtTheEdges)
{
    auto& c = controls();
    const int w = c.getWidth();
    const int cw = (int) (getLineThickness (editor->metrics) * c.cursorWidthFactor);
    struct Case
    {
        int cursor;
        float position;
        int expectedX;
    };
    for (auto k : { Case { 0, 0.0f, 0 }, Case { 1, 1.0f, w - cw }, Case { 0, 0.5f, w / 2 }, Case { 1, 0.5f, w / 2 - cw },
                    // At the far edges: kept inside, where a press reaches them.
                    Case { 0, 1.0f, w - cw }, Case { 1, 0.0f, 0 }, Case { 2, 1.0f, w - cw } })
    {
        for (auto& other : c.cursors)
            other->setVisible (other.get() == c.cursors[(std::size_t) k.cursor].get());
        c.cursors[(std::size_t) k.cursor]->position = k.position;
        c.resized();
        const auto bounds = c.cursors[(std::size_t) k.cursor]->getBounds();
        EXPECT_NEAR (bounds.getX(), k.expectedX, 1) << k.cursor << " at " << k.position;
        EXPECT_TRUE (c.getLocalBounds().contains (bounds)) << k.cursor << " at " << k.position;
        EXPECT_EQ (c.getComponentAt (bounds.getCentre()), c.cursors[(std::size_t) k.cursor].get()) << k.cursor << " at " << k.position;
    }
}

// The window's lines and cursors take the size of the editor they live in: at every editor
// height a cursor is seven line thicknesses wide and its bracket two thick (half of it inside),
// the thickness of that editor's other lines.
TEST_F (SampleViewTest, CursorsAndLinesScaleWithTheirEditor)
{
    const auto sample = makeTestSample (200000);
    std::vector<int> widths;
    for (float height : { 400.0f, 500.0f, 750.0f })
    {
        editor->setEditorHeight (height);
        container->setBounds (editor->units (10), editor->units (10), editor->units (400), editor->units (200));
        showSample (view(), sample);
        tick();
        const float t = getLineThickness (editor->metrics);
        auto& start = *controls().cursors[0];
        EXPECT_EQ (start.getWidth(), (int) (t * controls().cursorWidthFactor)) << height;
        widths.push_back (start.getWidth());

        // The bracket's top bar, drawn 2 t thick along the cursor's top edge: t of it inside.
        const auto image = renderComponent (start, juce::Colours::black);
        int rows = 0;
        for (int y = 0; y < start.getHeight() / 2; ++y)
            if (image.getPixelAt (start.getWidth() - 1, y).getRed() > 0x80)
                ++rows;
        EXPECT_NEAR ((float) rows, t, 1.0f) << height;
    }
    EXPECT_LT (widths.front(), widths.back()) << "a larger editor, wider cursors";
}

TEST_F (SampleViewTest, CursorDragsAreClampedAndBracketed)
{
    CursorRecorder recorder;
    SampleWindow window (&recorder);
    window.setBounds (0, 0, 400, 200);
    auto& end = *window.controlView->cursors[1];
    end.position = 1.0f;
    window.controlView->resized();
    press (end, { 2.0f, 50.0f });
    move (end, { 300.0f, 50.0f });                    // right of the view
    move (end, { -1000.0f, 50.0f });                  // left of the view
    move (end, { 100.0f - (float) end.getX(), 50.0f }); // a quarter in
    move (end, { 5.0f, 50.0f }, true);                // another button: ignored
    release (end, { 0.0f, 0.0f });
    ASSERT_EQ (recorder.moves.size(), 3u);
    EXPECT_EQ (recorder.moves[0], std::make_pair (1, 1.0f));
    EXPECT_EQ (recorder.moves[1], std::make_pair (1, 0.0f));
    EXPECT_EQ (recorder.moves[2].first, 1);
    EXPECT_NEAR (recorder.moves[2].second, 0.25f, 0.005f);
    EXPECT_EQ (recorder.started, std::vector<int> { 1 });
    EXPECT_EQ (recorder.ended, std::vector<int> { 1 });
    EXPECT_FALSE (end.highlighted);
    // A right press starts no drag.
    press (end, { 2.0f, 50.0f }, true);
    move (end, { 50.0f, 50.0f }, true);
    EXPECT_EQ (recorder.moves.size(), 3u);
    EXPECT_EQ (recorder.started.size(), 1u);
}

TEST_F (SampleViewTest, WaveformDrawsGreyOutsideAndGradientInsideTheSelection)
{
    auto& waveform = *view().window->waveforms[0];
    waveform.sampleStart = 0.25f;
    waveform.sampleEnd = 0.75f;
    waveform.pathDirty = true;
    const auto image = renderComponent (waveform, juce::Colours::black);
    const int mid = image.getHeight() / 2;
    // Without samples: a flat line across the middle.
    const auto outside = image.getPixelAt (image.getWidth() / 10, mid);
    const auto inside = image.getPixelAt (image.getWidth() / 2, mid);
    EXPECT_NEAR (outside.getRed(), 0x55, 0x20);
    EXPECT_GT (inside.getRed(), 0xb0); // the gradient's light middle
    EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, 2).getBrightness(), 0.0f);

    // End before start: nothing gets the gradient.
    waveform.sampleEnd = 0.1f;
    const auto reversed = renderComponent (waveform, juce::Colours::black);
    EXPECT_NEAR (reversed.getPixelAt (reversed.getWidth() / 2, mid).getRed(), 0x55, 0x20);
}

TEST_F (SampleViewTest, ReadHeadsShowOnlyWithOpacity)
{
    auto& heads = *view().window->readHeads;
    heads.readHeads = { { 0.25f, 0.0f }, { 0.75f, 3.0f } };
    const auto image = renderComponent (heads, juce::Colours::black);
    EXPECT_EQ (image.getPixelAt ((int) (image.getWidth() * 0.25f), image.getHeight() / 2).getBrightness(), 0.0f);
    // A thin line: the brightest of the pixels around its position.
    float brightest = 0.0f;
    for (int dx = -1; dx <= 1; ++dx)
        brightest = std::max (brightest, image.getPixelAt ((int) (image.getWidth() * 0.75f) + dx, image.getHeight() / 2).getBrightness());
    EXPECT_GT (brightest, 0.7f);
}

// ---- Zoom and pan ----

TEST_F (SampleViewTest, ZoomAndPanFollowsTheLeftButtonWithinItsLimits)
{
    auto& v = view();
    const float w = (float) v.getWidth(), h = (float) v.getHeight();
    // Horizontal movement at zoom 1 does not pan.
    press (v, { w / 2, h / 2 });
    EXPECT_TRUE (controls().showAnchor);
    move (v, { w / 4, h / 2 });
    release (v, { w / 4, h / 2 });
    EXPECT_FALSE (controls().showAnchor);
    EXPECT_EQ (v.contentOffset, 0.0f);
    EXPECT_EQ (v.contentZoom, 1.0f);
    EXPECT_EQ (v.window->waveforms[0]->visibleEnd, 1.0f);

    // Far down stops at the largest zoom, the content covering the view.
    press (v, { w / 2, 0.0f });
    for (int step = 1; step <= 20; ++step)
        move (v, { w / 2, h * (float) step });
    release (v, { w / 2, h * 20 });
    EXPECT_FLOAT_EQ (v.contentZoom, 10.0f);
    EXPECT_LE (v.contentOffset, 0.0f);
    EXPECT_GE (v.contentOffset, 1.0f - v.contentZoom);
    EXPECT_EQ (v.window->getWidth(), (int) (w * 10.0f));

    // A right press changes nothing and hides no pointer.
    const float offset = v.contentOffset;
    press (v, { w / 2, h / 2 }, true);
    move (v, { 0.0f, h * 3 }, true);
    EXPECT_EQ (v.contentOffset, offset);
    EXPECT_FLOAT_EQ (v.contentZoom, 10.0f);
    EXPECT_NE (v.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NoCursor));

    // Far up returns to zoom 1 and the full range.
    press (v, { w / 2, h });
    move (v, { w / 2, -h * 40 });
    release (v, { w / 2, -h * 40 });
    EXPECT_FLOAT_EQ (v.contentZoom, 1.0f);
    EXPECT_FLOAT_EQ (v.window->waveforms[0]->visibleStart, 0.0f);
    EXPECT_FLOAT_EQ (v.window->waveforms[0]->visibleEnd, 1.0f);
}

TEST_F (SampleViewTest, PanningStopsWithTheContentAtTheEdge)
{
    auto& v = view();
    v.contentZoom = 2.0f;
    v.contentOffset = -1.0f;
    v.layoutContent();
    const float w = (float) v.getWidth(), h = (float) v.getHeight();
    press (v, { w / 2, h / 2 });
    move (v, { 0.0f, h / 2 });
    release (v, { 0.0f, h / 2 });
    EXPECT_FLOAT_EQ (v.contentOffset, -1.0f);
    EXPECT_EQ (v.window->getRight(), v.getWidth());
}

// ---- Dropped files ----

TEST_F (SampleViewTest, ValidFilesLoadAndBadOnesLeaveTheSampleAsItWas)
{
    RecordingLoader loader;
    view().loader = &loader;
    const auto source = makeTestSample (5000);
    const auto wav = write ("good.wav", encodeSample (source, "wav", 24));
    const auto flac = write ("good.flac", encodeSample (source, "flac", 16));

    view().fileDragEnter ({ wav.getFullPathName() }, 1, 1);
    EXPECT_TRUE (view().dragHover);
    EXPECT_TRUE (view().isInterestedInFileDrag ({ wav.getFullPathName(), "/nonexistent" }));
    view().filesDropped ({ wav.getFullPathName(), flac.getFullPathName() }, 1, 1);
    EXPECT_FALSE (view().dragHover);
    ASSERT_EQ (loader.loads, 1); // only the first of several files
    ASSERT_EQ (loader.sample.getNumSamples(), 5000);
    EXPECT_NEAR (loader.sample.getSample (0, 1234), source.getSample (0, 1234), 1.0e-5f);
    EXPECT_NEAR (loader.sample.getSample (1, 4321), source.getSample (1, 4321), 1.0e-5f);

    view().filesDropped ({ flac.getFullPathName() }, 1, 1);
    ASSERT_EQ (loader.loads, 2);
    EXPECT_NEAR (loader.sample.getSample (1, 4321), source.getSample (1, 4321), 1.0e-4f);

    const auto aiff = write ("good.aiff", encodeSample (source, "aiff", 24));
    view().filesDropped ({ aiff.getFullPathName() }, 1, 1);
    ASSERT_EQ (loader.loads, 3);
    ASSERT_EQ (loader.sample.getNumSamples(), 5000);
    EXPECT_NEAR (loader.sample.getSample (1, 4321), source.getSample (1, 4321), 1.0e-5f);

    // Long enough for several audio pages, so that one can go missing.
    const auto longSource = makeTestSample (100000);
    const auto oggBytes = encodeSample (longSource, "ogg");
    const auto ogg = write ("good.ogg", oggBytes);
    EXPECT_TRUE (view().isInterestedInFileDrag ({ ogg.getFullPathName() }));
    view().filesDropped ({ ogg.getFullPathName() }, 1, 1);
    ASSERT_EQ (loader.loads, 4);
    EXPECT_EQ (loader.sample.getNumSamples(), 100000);
    const auto kept = loader.sample;

    auto wavBytes = encodeSample (source, "wav", 16);
    auto flacBytes = encodeSample (source, "flac", 16);
    auto aiffBytes = encodeSample (source, "aiff", 16);
    juce::MemoryBlock text ("just some text, not audio at all", 32);
    juce::MemoryBlock header (wavBytes.getData(), 44);
    juce::MemoryBlock cutWav (wavBytes.getData(), wavBytes.getSize() / 2);
    juce::MemoryBlock cutFlac (flacBytes.getData(), flacBytes.getSize() / 2);
    juce::MemoryBlock zeroFrames (wavBytes.getData(), 44);
    zeroFrames.copyFrom ("\0\0\0\0", 40, 4);
    // JUCE's AIFF files: FORM header (12 bytes), COMM (26), then SSND's header (16) and data.
    juce::MemoryBlock aiffWithoutSoundChunk (aiffBytes.getData(), 38);
    juce::MemoryBlock aiffCutInSoundHeader (aiffBytes.getData(), 50);
    juce::MemoryBlock aiffCutInData (aiffBytes.getData(), aiffBytes.getSize() / 2);
    juce::MemoryBlock aiffTwelveBit (aiffBytes);
    aiffTwelveBit[27] = 12; // a depth JUCE's reader does not decode (it leaves the output as it was)
    // A chunk whose size reaches far past the end (JUCE's reader allocates what an INST chunk
    // states), in front of the sound data.
    juce::MemoryBlock aiffChunkPastTheEnd (aiffBytes.getData(), 38);
    aiffChunkPastTheEnd.append ("INST\x7f\xff\xff\xf0", 8);
    aiffChunkPastTheEnd.append (aiffBytes.begin() + 38, aiffBytes.getSize() - 38);
    juce::MemoryBlock oggCutInTheMiddle (oggBytes.getData(), oggBytes.getSize() / 2);
    const auto lastPage = oggPageStarts (oggBytes).back();
    ASSERT_GT (lastPage, oggBytes.getSize() / 2);
    juce::MemoryBlock oggWithoutLastPage (oggBytes.getData(), lastPage);
    const std::pair<const char*, juce::MemoryBlock> bad[] = {
        { "text.wav", text },
        { "empty.wav", {} },
        { "header-only.wav", header },
        { "cut.wav", cutWav },
        { "cut.flac", cutFlac },
        { "noframes.wav", zeroFrames },
        { "no-sound-chunk.aiff", aiffWithoutSoundChunk },
        { "cut-in-header.aiff", aiffCutInSoundHeader },
        { "cut-in-data.aiff", aiffCutInData },
        { "twelve-bit.aiff", aiffTwelveBit },
        { "chunk-past-the-end.aiff", aiffChunkPastTheEnd },
        { "cut.ogg", oggCutInTheMiddle },
        { "last-page-missing.ogg", oggWithoutLastPage },
    };
    for (const auto& [name, bytes] : bad)
    {
        const auto file = write (name, bytes);
        EXPECT_FALSE (view().isInterestedInFileDrag ({ file.getFullPathName() })) << name;
        view().filesDropped ({ file.getFullPathName() }, 1, 1);
        EXPECT_EQ (loader.loads, 4) << name;
        EXPECT_FALSE (view().dragHover) << name;
    }
    EXPECT_FALSE (view().isInterestedInFileDrag ({ folder.getFullPathName() }));
    view().filesDropped ({ folder.getChildFile ("missing.wav").getFullPathName() }, 1, 1);
    EXPECT_EQ (loader.loads, 4);
    ASSERT_EQ (loader.sample.getNumSamples(), kept.getNumSamples());
    EXPECT_EQ (loader.sample.getSample (1, 4321), kept.getSample (1, 4321));

    // Without a loader nothing is accepted.
    view().loader = nullptr;
    EXPECT_FALSE (view().isInterestedInFileDrag ({ wav.getFullPathName() }));
    view().filesDropped ({ wav.getFullPathName() }, 1, 1);
    EXPECT_EQ (loader.loads, 4);
}

TEST (SampleFileTest, AiffAndOggFilesCutAnywhereAreRefused)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    struct Case
    {
        const char* format;
        int bits, frames;
    };
    // 8-bit mono with an odd frame count ends in a pad byte; the Ogg file spans several pages.
    for (auto k : { Case { "aiff", 16, 3001 }, Case { "aiff", 24, 3001 }, Case { "aiff", 8, 3001 }, Case { "ogg", 16, 60000 } })
    {
        auto source = makeTestSample (k.frames);
        if (k.bits == 8)
            source.setSize (1, k.frames, true);
        const auto bytes = encodeSample (source, k.format, k.bits);
        const auto size = bytes.getSize();
        SCOPED_TRACE (testing::Message() << k.format << " " << k.bits);
        auto whole = openSampleStream (manager, std::make_unique<juce::MemoryInputStream> (bytes, true));
        ASSERT_NE (whole, nullptr);
        EXPECT_EQ (whole->lengthInSamples, k.frames);

        std::set<std::size_t> cuts { 1, 11, 12, 37, 38, 45, 46, 53, 54, 55, size - 2, size - 1 };
        for (std::size_t cut = 7; cut < size; cut += 101)
            cuts.insert (cut);
        if (std::strcmp (k.format, "ogg") == 0)
            for (auto page : oggPageStarts (bytes))
                cuts.insert (page); // at each page boundary: every later page missing
        for (auto cut : cuts)
            EXPECT_TRUE (openSampleStream (manager, std::make_unique<juce::MemoryInputStream> (bytes.getData(), cut, false)) == nullptr) << "cut at " << cut << " of " << size;
    }
}

TEST (SampleFileTest, JuceOggWriterMarksItsLastPageAsTheEndOfTheStream)
{
    // Ogg files are taken as whole only when their last page carries the end-of-stream flag
    // (bit 2 of the header type, byte 5 of the page); the files JUCE writes must have it there
    // and nowhere else.
    for (int frames : { 1, 1000, 100000 })
    {
        const auto bytes = encodeSample (makeTestSample (frames), "ogg");
        const auto pages = oggPageStarts (bytes);
        ASSERT_GE (pages.size(), 3u) << frames; // two header pages and audio
        for (auto page : pages)
            EXPECT_EQ ((bytes[page + 5] & 0x04) != 0, page == pages.back()) << frames << " at " << page;
    }
}

TEST (SampleFileTest, MoreAudioThanTheCapIsRefusedBeforeAnythingIsAllocated)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    // Within the cap: accepted (the reader reads silence); above it: refused.
    EXPECT_NE (openSampleStream (manager, std::make_unique<HugeWavStream> (1 << 20)), nullptr);
    EXPECT_EQ (openSampleStream (manager, std::make_unique<HugeWavStream> ((juce::int64) maximumSampleBytes + 4096)), nullptr);
}

TEST (SampleFileTest, EveryFormatReadHereOpens)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    const auto source = makeTestSample (20000);
    for (auto format : { "wav", "aiff", "flac", "ogg" })
    {
        auto bytes = encodeSample (source, format, 16);
        ASSERT_GT (bytes.getSize(), 0u) << format;
        auto reader = openSampleStream (manager, std::make_unique<juce::MemoryInputStream> (bytes, true));
        ASSERT_NE (reader, nullptr) << format;
        EXPECT_EQ (reader->numChannels, 2u) << format;
        EXPECT_NEAR ((double) reader->lengthInSamples, 20000.0, 2048.0) << format;
    }
}

// FLAC's stream header carries the MD5 of the decoded audio: a whole file must match it at each
// depth the writer offers (the checksum hashes each sample in whole bytes), and a file of the
// same length with damaged audio must not.
TEST (SampleFileTest, FlacChecksumPassesWholeFilesAndRefusesDamagedAudio)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    const auto source = makeTestSample (20000);
    for (int bits : { 16, 24 })
    {
        const auto bytes = encodeSample (source, "flac", bits);
        ASSERT_GT (bytes.getSize(), 1000u) << bits;
        auto whole = openSampleStream (manager, std::make_unique<juce::MemoryInputStream> (bytes, true));
        ASSERT_NE (whole, nullptr) << bits;
        EXPECT_EQ ((int) whole->bitsPerSample, bits);

        juce::MemoryBlock damaged (bytes);
        static_cast<std::uint8_t*> (damaged.getData())[damaged.getSize() * 3 / 4] ^= 0x5a;
        EXPECT_EQ (openSampleStream (manager, std::make_unique<juce::MemoryInputStream> (damaged, true)), nullptr) << bits;
    }
}

TEST (SampleFileTest, RandomAndMutatedFilesNeverCrashTheLoader)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    const auto source = makeTestSample (3000);
    std::vector<juce::MemoryBlock> seeds;
    for (auto format : { "wav", "aiff", "flac", "ogg" })
        seeds.push_back (encodeSample (source, format, 16));
    seeds.push_back (encodeSample (source, "wav", 24));
    juce::Random random (20261213);
    int opened = 0;
    for (int run = 0; run < 3000; ++run)
    {
        juce::MemoryBlock bytes = seeds[(std::size_t) (run % (int) seeds.size())];
        const int kind = random.nextInt (4);
        if (kind == 0)
            bytes.setSize ((std::size_t) random.nextInt ((int) bytes.getSize()), false); // cut short
        else if (kind == 3)
            for (std::size_t i = 0; i < bytes.getSize(); ++i)
                bytes[i] = (char) random.nextInt (256); // noise
        const int flips = kind == 1 ? 1 + random.nextInt (8) : (kind == 2 ? 1 + random.nextInt (64) : 0);
        for (int f = 0; f < flips && bytes.getSize() > 0; ++f)
        {
            // Mostly in the headers, where sizes and counts live.
            const auto limit = (int) std::min<std::size_t> (bytes.getSize(), random.nextBool() ? 128 : bytes.getSize());
            bytes[(std::size_t) random.nextInt (limit)] = (char) random.nextInt (256);
        }
        auto reader = openSampleStream (manager, std::make_unique<juce::MemoryInputStream> (bytes, true));
        if (reader == nullptr)
            continue;
        ++opened;
        ASSERT_LE ((double) reader->lengthInSamples * reader->numChannels * 4.0, (double) maximumSampleBytes);
        // Read a bounded window, as a loader would read the start of a sample.
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, 4096);
        reader->read (&buffer, 0, 4096, 0, true, true);
    }
    EXPECT_GT (opened, 100); // the mutations leave many files readable: the reading path ran
}

// ---- Container ----

TEST_F (SampleViewTest, AttachShowsTheCurrentValues)
{
    auto& c = controls();
    EXPECT_FLOAT_EQ (c.cursors[0]->position, 0.1f);
    EXPECT_FLOAT_EQ (c.cursors[1]->position, 0.9f);
    EXPECT_FLOAT_EQ (c.cursors[2]->position, 0.4f);
    EXPECT_TRUE (c.markerRegionShown);
    EXPECT_FLOAT_EQ (c.fade, 0.5f);
    EXPECT_FLOAT_EQ (view().window->waveforms[1]->sampleEnd, 0.9f);
}

TEST_F (SampleViewTest, ChangesApplyOnTheTickInTableOrderLatestWins)
{
    using namespace SampleIndex;
    struct Case
    {
        int index;
        float plain;
    };
    // Several changes between two ticks; the start twice.
    for (auto k : { Case { Start, 30 }, Case { Level, -6.0206f }, Case { Start, 20 }, Case { Reverse, 1 }, Case { End, 70 }, Case { Marker, 55 } })
        sampler->setPlain (k.index, k.plain);
    auto& c = controls();
    EXPECT_FLOAT_EQ (c.cursors[0]->position, 0.1f); // nothing until the tick
    tick();
    EXPECT_NEAR (c.cursors[0]->position, 0.2f, 1e-4f);
    EXPECT_NEAR (c.cursors[1]->position, 0.7f, 1e-4f);
    EXPECT_NEAR (c.cursors[2]->position, 0.55f, 1e-4f);
    for (auto& waveform : view().window->waveforms)
    {
        EXPECT_NEAR (waveform->gain, 0.5f, 1e-3f);
        EXPECT_TRUE (waveform->reverse);
        EXPECT_NEAR (waveform->sampleStart, 0.2f, 1e-4f);
        EXPECT_FALSE (waveform->repaintPending); // repainted by the tick
    }
    sampler->setPlain (Level, 0.0f);
    tick();
    EXPECT_FLOAT_EQ (view().window->waveforms[0]->gain, 1.0f);
}

TEST_F (SampleViewTest, ModeDecidesTheMarkerRegion)
{
    using namespace SampleIndex;
    struct Case
    {
        float mode, markerOn;
        bool shown;
        float fade;
    };
    for (auto k : { Case { 0, 1, true, 0.5f }, Case { 1, 1, true, 0.0f }, Case { 2, 1, false, 0.0f }, Case { 0, 0, false, 0.5f }, Case { 2, 0, false, 0.0f } })
    {
        sampler->setPlain (Mode, k.mode);
        sampler->setPlain (MarkerOn, k.markerOn);
        tick();
        EXPECT_EQ (controls().markerRegionShown, k.shown) << k.mode << "/" << k.markerOn;
        EXPECT_EQ (controls().cursors[2]->isVisible(), k.shown) << k.mode << "/" << k.markerOn;
        EXPECT_FLOAT_EQ (controls().fade, k.fade) << k.mode << "/" << k.markerOn;
    }
}

TEST_F (SampleViewTest, NonFiniteValuesFromTheHostChangeNothing)
{
    using namespace SampleIndex;
    sampler->setPlain (MarkerOn, 0);
    tick();
    ASSERT_FALSE (controls().markerRegionShown);
    // NaN or infinity must not reach the int conversions of the mode switches or the pixel
    // positions of the cursors and the selection.
    // (-inf dB is a finite gain of 0, so minus infinity is left out.)
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (auto k : { Mode, MarkerOn, Start, End, Marker, Level, Fade, Reverse })
        for (float value : { nan, inf })
            samplerBindings->markChanged (samplerBindings->indexOf (sampler->parameterAt (k)->identifier), value);
    tick();
    auto& c = controls();
    EXPECT_FALSE (c.markerRegionShown);
    EXPECT_FALSE (c.cursors[2]->isVisible());
    EXPECT_FLOAT_EQ (c.fade, 0.5f);
    EXPECT_FLOAT_EQ (c.cursors[0]->position, 0.1f);
    EXPECT_FLOAT_EQ (c.cursors[1]->position, 0.9f);
    EXPECT_FLOAT_EQ (c.cursors[2]->position, 0.4f);
    for (auto& waveform : view().window->waveforms)
    {
        EXPECT_FLOAT_EQ (waveform->sampleStart, 0.1f);
        EXPECT_FLOAT_EQ (waveform->sampleEnd, 0.9f);
        EXPECT_FLOAT_EQ (waveform->gain, 1.0f);
        EXPECT_FALSE (waveform->reverse);
    }
}

TEST_F (SampleViewTest, CursorDragWritesItsParameterAsOneUndoStep)
{
    using namespace SampleIndex;
    auto& start = *controls().cursors[0];
    auto& undo = sampler->undoManager;
    sampler->parameters.copyState();
    undo.clearUndoHistory();

    press (start, { 2.0f, 10.0f });
    for (float x : { 20.0f, 60.0f, 120.0f, 5000.0f })
        move (start, { x, 10.0f });
    release (start, { 5000.0f, 10.0f });
    sampler->parameters.copyState();
    EXPECT_FLOAT_EQ (sampler->plain (Start), 100.0f); // beyond the right edge: 100
    tick();
    EXPECT_FLOAT_EQ (start.position, 1.0f);
    // Start past end: nothing reorders them and the selection is empty.
    EXPECT_GT (view().window->waveforms[0]->sampleStart, view().window->waveforms[0]->sampleEnd);

    ASSERT_TRUE (undo.canUndo());
    undo.undo();
    EXPECT_FALSE (undo.canUndo());
    EXPECT_NEAR (sampler->plain (Start), 10.0f, 1e-3f);

    // Beyond the left edge: 0.
    press (*controls().cursors[1], { 2.0f, 10.0f });
    move (*controls().cursors[1], { -5000.0f, 10.0f });
    release (*controls().cursors[1], { -5000.0f, 10.0f });
    EXPECT_FLOAT_EQ (sampler->plain (End), 0.0f);
}

TEST_F (SampleViewTest, QuietTicksRepaintNothing)
{
    tick();
    auto& repaints = countRepaints();
    repaints.count = 0;
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ (repaints.count, 0);
}

TEST_F (SampleViewTest, FactoryBuildsTheSampleView)
{
    ViewContainerBuilder builder;
    std::vector<ParameterBase*> extras;
    for (auto* p : sampler->sampleParameters())
        extras.push_back (p);
    std::unique_ptr<UIContainer> built (builder.build (sampler->parameterAt (SampleIndex::Main), "sample", ContainerKind::SampleView, extras, {}, {}));
    auto* sample = dynamic_cast<SampleViewContainer*> (built.get());
    ASSERT_NE (sample, nullptr);
    EXPECT_TRUE (sample->needsRefresh);
    EXPECT_EQ (sample->sampleParameters[7], sampler->parameterAt (SampleIndex::Fade));
    extras.pop_back();
    EXPECT_THROW (builder.build (sampler->parameterAt (SampleIndex::Main), "sample", ContainerKind::SampleView, extras, {}, {}), std::out_of_range);
}

TEST_F (SampleViewTest, PicturesAtThreeSizes)
{
    const auto sample = makeTestSample (200000);
    for (float height : { 400.0f, 500.0f, 750.0f })
    {
        editor->setEditorHeight (height);
        container->setBounds (editor->units (10), editor->units (10), editor->units (400), editor->units (200));
        showSample (view(), sample);
        view().window->readHeads->readHeads = { { 0.33f, 1.0f }, { 0.62f, 0.5f } };
        view().window->readHeads->grainDots = { { 0, 0.45f, 0.3f, 0.9f }, { 0, 0.5f, -0.5f, 0.6f }, { 1, 0.58f, 0.1f, 0.8f }, { 1, 0.66f, -0.2f, 0.4f } };
        tick();
        const auto image = renderComponent (*container, juce::Colour (Palette::background));
        writeViewPicture (image, "sample-view-" + juce::String ((int) height));
        // The start cursor's upright in its red at its position, middle height.
        const auto& start = *controls().cursors[0];
        const auto at = start.getScreenPosition() - container->getScreenPosition() + juce::Point<int> (1, start.getHeight() / 2);
        const auto red = image.getPixelAt (at.x, at.y);
        EXPECT_GT (red.getRed(), 0xc0) << height;
        EXPECT_LT (red.getGreen(), red.getRed() * 0.6f) << height;
    }
}
