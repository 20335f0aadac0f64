#pragma once

#include "ui/framework/LeftClickButtons.h"
#include "ui/framework/OnOffContainer.h"
#include "ui/framework/SliderContainer.h"
#include "ui/framework/UIContainer.h"
#include "ui/framework/look/ButtonLookAndFeel.h"
#include "ui/framework/look/Palette.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TableCurveDisplay;

// The transfer curves of the loaded wavetable: the curve at the current position in white, over
// a grid (2D) or over a stack of up to five frame curves in the accent colour (3D). A press or
// drag sets the position (vertical) and the fold (horizontal).
//
// The curves are the kernel's display curves (400 points per frame, already bent by the fold).
// The window keeps a copy taken whole through the kernel's sequence counter, so a drawn curve
// never mixes two computations, and it draws only from that copy: nothing it reads from the
// kernel is ever used as an index.
class TableWaveshaperWindow : public juce::Component
{
public:
    TableWaveshaperWindow();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

    // Appends the curve at table position p (0...1; anything else is taken into that range,
    // a NaN as 0) to the path.
    void addFrameCurve (float position, juce::Path& path) const;
    // One point of a curve: x as a fraction of the width, the curve's value (-1...1) and its depth
    // in the 3D stack (1 front ... 0 back).
    juce::Point<float> curvePoint (float xFraction, float value, float depth) const;

    // The points of the curve at table position p, as addFrameCurve draws them.
    void frameCurvePoints (float position, std::vector<juce::Point<float>>& points) const;

    // Where the picture differs from what was last shown, given the state takeDisplayChanges
    // left: when only curves moved, the bands of columns they cross, before and after (in 2D
    // only the rows the curve's stroke touches in each band); the whole window when the grid, the
    // mode or the size changed. The curves as they are now count as shown from then on.
    juce::RectangleList<int> takeChangedArea();

    // True while a repaint the window asked for on screen is still to be painted, for at most
    // maxTicksWaitingForPaint calls: the curves taken meanwhile would only widen that repaint by
    // curves never shown, since a host's window paints less often than the editor ticks. A paint
    // that does not come (the window hidden under an overlay) holds the curves back no longer.
    bool waitsForPaint();
    static constexpr int maxTicksWaitingForPaint = 6;

    // Takes what changed in the kernel's display state since the last call: the table (frame
    // count and curves), the curves after a fold or fold-mode change, and the published position
    // and fold. True when anything the window draws changed; the cached paths it affects are
    // emptied then.
    bool takeDisplayChanges();

    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::Colour accentColour { Palette::accentBlue };
    juce::RangedAudioParameter* positionParameter = nullptr;
    juce::RangedAudioParameter* foldParameter = nullptr;
    // Display slots of the position and fold (normalised, modulation included); null when the
    // kernel publishes none, which shows position 0.
    std::atomic<float>* positionSlot = nullptr;
    std::atomic<float>* foldSlot = nullptr;
    // Where the curves come from; null until the editor hands the kernel's display over.
    TableCurveDisplay* display = nullptr;
    // Raised when the table changed (by the kernel, the editor or the 2D/3D switch), and when the
    // fold mode changed; the window clears them. They point at the window's own flags until the
    // editor hands over the kernel's.
    std::atomic<bool>* tableChanged = nullptr;
    std::atomic<bool>* foldChanged = nullptr;

    juce::Path gridPath;
    std::size_t pointsPerFrame = 400;
    std::size_t maxCurves = 5;
    std::size_t frames = 2;
    std::size_t curveCount = 2;
    juce::Path framesPath;
    juce::Path positionPath;
    float lastPosition = 0.0f;
    float lastFold = 0.0f;
    bool threeD = false;

    // The curves as last copied: at least frames * pointsPerFrame values.
    std::vector<float> curves;
    // How many times a curve path has been built; a refresh with nothing changed builds none.
    std::uint64_t pathBuilds = 0;
    // False draws the window's lines as strokes on every paint (pictures and tests compare both).
    bool keepPixels = true;
    // How many times what lies beneath the window and the grid were drawn into kept pixels; only
    // a new size, line thickness or place in the editor draws them again.
    std::uint64_t backdropBuilds = 0;
    // How many times the current curve was laid into the kept picture.
    std::uint64_t curveLayerBuilds = 0;

    // The stroke every line of the window is drawn with, and the colours of the grid and of the
    // curve and the outline.
    static juce::PathStrokeType strokeOf (float thickness);
    static juce::Colour gridColour() { return juce::Colour (0xff808080); }
    static juce::Colour lineColour() { return juce::Colour (Palette::white); }

private:
    // The window's picture in 2D at its own scale, kept as pixels while the window keeps its
    // size and its place in the editor: what its ancestors paint beneath it with the grid over
    // that (the backdrop), and the backdrop with the current curve and the outline (the
    // picture). The window is then opaque and a paint copies the picture's pixels: blending
    // kept strokes over a section that painted its wash under every repainted band cost three
    // passes over each pixel, and a stroke straight into a repaint region of many rectangles cut
    // its edge table against every one of them. A new curve is laid in only where the last one
    // and the new one lie.
    struct KeptPicture
    {
        juce::Image backdrop;
        juce::Image picture;
        juce::Rectangle<int> bounds;
        juce::Point<int> origin;
        juce::Rectangle<int> editorBounds;
        float thickness = -1.0f;
        bool built = false;
        // Bands of the picture the laid curve's pixels lie in.
        juce::RectangleList<int> curveArea;
        bool curveLaid = false;

        bool matches (juce::Rectangle<int> area, float lineThickness, juce::Point<int> deviceOrigin, juce::Rectangle<int> editor) const
        {
            return built && bounds == area && thickness == lineThickness && origin == deviceOrigin && editorBounds == editor;
        }
    };

    // The ancestors that paint beneath the window, from the nearest opaque one (or the top) down
    // to its parent; empty when no ancestor is opaque, and the window then paints as a
    // transparent one.
    std::vector<juce::Component*> ancestorsBeneath() const;
    // Paints what those ancestors paint under the window, as JUCE would before painting a
    // transparent window there.
    void paintBeneath (juce::Graphics& g) const;
    // Opaque exactly when the window paints what lies beneath it.
    void chooseOpacity();
    void parentHierarchyChanged() override;

    // Rows [top, bottom) of one band of columns that a stroke's pixels lie in; empty when none.
    struct BandRows
    {
        int top = 0, bottom = 0;
    };
    static constexpr int bandWidth = 24;
    // The highest and lowest point of line segments in each band of bandWidth columns of a
    // window, a segment counting in every band it comes within `sideways` of.
    class BandSpans
    {
    public:
        explicit BandSpans (int width);
        void add (juce::Point<float> a, juce::Point<float> b, float sideways);
        // Per band, the rows from `above` over its highest point to `below` under its lowest,
        // within local.
        std::vector<BandRows> rows (juce::Rectangle<int> local, float above, float below) const;

    private:
        std::vector<float> top, bottom;
    };
    // Per band of bandWidth columns, the rows the stroke (an outline in window coordinates) can
    // touch: from the highest to the lowest point of its outline there, a pixel more each side
    // for the edges' smoothing.
    static std::vector<BandRows> bandRowsOf (const juce::Path& stroked, juce::Rectangle<int> local);
    static juce::RectangleList<int> bandsOf (const std::vector<BandRows>& rows, juce::Rectangle<int> local);
    // Builds positionPath when it is empty.
    void buildPositionPath();
    // The current curve's stroke outline, kept until the curve or the thickness changes.
    const juce::Path& curveStroke (float thickness);

    void buildBackdrop (float thickness, juce::Point<int> deviceOrigin);
    // Copies the kept picture's pixels into what g repaints; asked is what takeChangedArea asked
    // for since the last paint.
    void copyPicture (juce::Graphics& g, const juce::RectangleList<int>& asked) const;
    void layCurve (float thickness, juce::Point<int> deviceOrigin);

    void assignFromPosition (juce::Point<int> position);
    void copyCurves();
    void buildGridPath (float w, float h);

    // Every curve the window draws now (the frame curves in 3D, then the current curve).
    std::vector<std::vector<juce::Point<float>>> curvesToDraw() const;

    // What takeChangedArea asked to repaint since the window last painted.
    juce::RectangleList<int> askedArea;
    bool awaitingPaint = false;
    int ticksWaited = 0;
    juce::Path strokedCurve;
    float strokedCurveThickness = -1.0f;
    std::uint64_t positionPathBuild = 0;
    std::uint64_t strokedCurveBuild = 0;
    // In 2D, the rows of the curve's stroke last asked for, per band.
    std::vector<BandRows> shownStrokeRows;

    // The curves as last shown, and the window they were shown in.
    std::vector<std::vector<juce::Point<float>>> shownCurves;
    juce::Rectangle<int> shownBounds;
    bool shownThreeD = false;
    bool shownOnce = false;

    KeptPicture kept;

    std::atomic<bool> ownTableChanged { true };
    std::atomic<bool> ownFoldChanged { false };
    // The kernel's drawing count the copy was taken at.
    std::uint64_t drawingsCopied = 0;
    bool copiedOnce = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableWaveshaperWindow)
};

// The "POSITION" control of the waveshaper: the curve window with a vertical position slider at
// its right, a horizontal fold slider below it, the 2D/3D switch at the bottom right and the
// fold-mode switch over the window's top-left corner. A right-click anywhere opens the value
// editor with the position and the fold.
class TableWaveshaperViewContainer : public UIContainer
{
public:
    TableWaveshaperViewContainer (Parameter* position, Parameter* fold, Parameter* foldMode, std::string containerName);
    ~TableWaveshaperViewContainer() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;
    void attach (ParameterBindings& bindings) override;
    void setColour (std::uint32_t argb) override;
    void refresh() override;

    // The display curves, frame count and change flags the window shows. Required before the
    // first refresh that is to show a table.
    void setTableDisplay (TableCurveDisplay* curveDisplay);
    // Where the 2D/3D choice is kept across editors; the switch takes its value at once.
    void setViewModeFlag (std::atomic<bool>* flag);
    void viewModeButtonClicked();

    // Declared before the switch so that it outlives it.
    ButtonLookAndFeel viewModeLookAndFeel;
    std::unique_ptr<LeftClickToggleButton> viewModeButton;
    std::unique_ptr<TableWaveshaperWindow> window;
    std::unique_ptr<SliderContainer> positionSlider;
    std::unique_ptr<SliderContainer> foldSlider;
    std::unique_ptr<OnOffContainer> foldModeButton;
    std::atomic<bool>* viewModeFlag = nullptr;
    Parameter* positionParameter = nullptr;
    Parameter* foldParameter = nullptr;
};
