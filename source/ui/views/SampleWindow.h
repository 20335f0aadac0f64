#pragma once

#include "ui/framework/UIView.h"

#include <cstdint>
#include <memory>
#include <vector>

// Receives the positions of the sample view's cursors while they are dragged (fractions 0...1 of
// the sample). A drag is bracketed by cursorDragStarted / cursorDragEnded so that the receiver
// can make the whole drag one undoable change.
class SampleControlViewDelegate
{
public:
    virtual ~SampleControlViewDelegate() = default;
    virtual void sampleStartMoved (float position) = 0;
    virtual void sampleEndMoved (float position) = 0;
    virtual void markerMoved (float position) = 0;
    virtual void cursorDragStarted (int /*index*/) {}
    virtual void cursorDragEnded (int /*index*/) {}
};

class SampleCursorDelegate
{
public:
    virtual ~SampleCursorDelegate() = default;
    virtual void cursorMoved (int index, float position) = 0;
    virtual void cursorDragStarted (int /*index*/) {}
    virtual void cursorDragEnded (int /*index*/) {}
};

// One channel of the sample as a min/max envelope of pointCount points over the visible range;
// grey outside the selected range, a blue-to-light gradient inside it.
class SampleWaveform : public UIView
{
public:
    SampleWaveform();

    // Recomputes the envelope from samples, visibleStart/End and reverse.
    void computeMinMax();
    void paint (juce::Graphics& g) override;
    void resized() override;

    const float* samples = nullptr; // not owned
    std::uint64_t sampleCount = 0;
    float gain = 1.0f;
    bool reverse = false;
    std::uint64_t pointCount = 800;
    // Sample positions in double: a float stops addressing single samples beyond 2^24.
    std::vector<double> positions;
    std::vector<float> upper, lower;
    bool interpolated = false;
    float visibleStart = 0.0f, visibleEnd = 1.0f;
    float sampleStart = 0.0f, sampleEnd = 1.0f;
    juce::Path path;
    bool repaintPending = false;
    bool pathDirty = true;
    // Paths built so far (a refresh with nothing changed builds none).
    int pathBuilds = 0;
};

// Playback positions as vertical lines and grains as dots.
class SampleReadHeadsView : public UIView
{
public:
    struct ReadHead
    {
        float position = 0.0f;
        float opacity = 1.0f;
    };
    struct GrainDot
    {
        int row = 0;
        float position = 0.0f;
        float offset = 0.0f;
        float opacity = 1.0f;
    };

    void paint (juce::Graphics& g) override;

    std::uint64_t rowCount = 2;
    std::vector<ReadHead> readHeads;
    std::vector<GrainDot> grainDots;
};

// A bracket-shaped handle standing at one edge of its position.
class SampleCursor : public UIView
{
public:
    SampleCursor (int cursorIndex, int type, juce::uint32 colour, SampleCursorDelegate* cursorDelegate);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    int cursorType = 0;
    float position = 0.0f;
    int index = 0;
    bool highlighted = false;
    SampleCursorDelegate* delegate = nullptr;
};

// The start, end and marker cursors, the marker region and the zoom anchor.
class SampleControlView : public UIView, public SampleCursorDelegate
{
public:
    explicit SampleControlView (SampleControlViewDelegate* viewDelegate);

    void resized() override;
    void paint (juce::Graphics& g) override;
    void cursorMoved (int index, float position) override;
    void cursorDragStarted (int index) override;
    void cursorDragEnded (int index) override;

    SampleControlViewDelegate* delegate = nullptr;
    float anchorPosition = 0.0f;
    bool showAnchor = false;
    int cursorCount = 3;
    std::vector<std::unique_ptr<SampleCursor>> cursors;
    float cursorWidthFactor = 7.0f;
    bool markerRegionShown = false;
    float fade = 0.0f;
};

// One waveform row per channel, the read heads and the cursors, stacked.
class SampleWindow : public UIView
{
public:
    explicit SampleWindow (SampleControlViewDelegate* delegate);

    void resized() override;

    std::uint64_t channelCount = 2;
    std::uint64_t visibleRows = 2;
    std::vector<std::unique_ptr<SampleWaveform>> waveforms;
    std::unique_ptr<SampleReadHeadsView> readHeads;
    std::unique_ptr<SampleControlView> controlView;
    bool rowsChanged = false;
};
