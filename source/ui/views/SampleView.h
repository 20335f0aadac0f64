#pragma once

#include "ui/views/SampleWindow.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Shows one content component wider than itself; a left-button drag zooms (vertical movement)
// and pans (horizontal movement) it, keeping the content point under the pointer in place.
class ZoomAndPanView : public UIView
{
public:
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;
    void layoutContent();

    virtual void zoomAndPanStarted() {}
    virtual void zoomAndPanEnded() {}
    virtual void visibleRangeChanged (float /*start*/, float /*end*/, float /*anchor*/) {}

    float maximumZoom = 10.0f;
    float zoomSensitivity = 3.0f;
    juce::Component* content = nullptr;
    juce::Point<float> pressPosition, currentPosition;
    float contentOffset = 0.0f;
    float contentZoom = 1.0f;
    juce::Point<float> pressScreenPosition;
    bool gestureRunning = false;
};

// Receives the audio of files dropped on the sample view; takes ownership of every reader.
class SampleLoaderDelegate
{
public:
    virtual ~SampleLoaderDelegate() = default;
    virtual bool canLoad (juce::AudioFormatReader* reader) = 0;
    virtual void loadSample (juce::AudioFormatReader* reader) = 0;
};

// Opens a user's audio file for the sample view, or gives null. Refused: anything not a
// regular non-empty file, a format none of the manager's readers takes, a file whose data is cut
// short, no frames, an implausible channel count or rate, or more decoded audio than
// maximumSampleBytes. WAV goes through a reader that checks every chunk size against the file
// before trusting it (JUCE's own WAV reader allocates whatever a chunk header claims).
std::unique_ptr<juce::AudioFormatReader> openSampleFile (juce::AudioFormatManager& manager, const juce::File& file);
std::unique_ptr<juce::AudioFormatReader> openSampleStream (juce::AudioFormatManager& manager, std::unique_ptr<juce::InputStream> stream);
constexpr std::uint64_t maximumSampleBytes = 512ull << 20;
constexpr int maximumSampleChannels = 8;

// The zoomable sample display: a SampleWindow, its setters and the audio file drop target.
class SampleView : public ZoomAndPanView, public juce::FileDragAndDropTarget
{
public:
    explicit SampleView (SampleControlViewDelegate* delegate);

    void paint (juce::Graphics& g) override;
    void zoomAndPanStarted() override;
    void zoomAndPanEnded() override;
    void visibleRangeChanged (float start, float end, float anchor) override;

    void setReverse (bool shouldReverse);
    void setSampleStart (float position);
    void setSampleEnd (float position);
    void setMarker (float position);
    // True when a reader was handed to the loader.
    bool loadFile (const juce::File& file);

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    SampleLoaderDelegate* loader = nullptr;
    std::unique_ptr<SampleWindow> window;
    juce::AudioFormatManager formatManager;
    bool dragHover = false;
    bool viewResetPending = false;

private:
    juce::String queriedFile;
    bool queriedAnswer = false;
};
