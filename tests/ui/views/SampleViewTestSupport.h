#pragma once

#include "../framework/ContainerTestSupport.h"
#include "ui/views/SampleViewContainer.h"

// A sample player's parameters: a main entry and the eight the sample view binds.
namespace SampleIndex
{
enum : int
{
    Main = 0,
    Reverse,
    Level,  // -60...12 dB
    Start,  // 0...100 %
    End,    // 0...100 %
    Marker, // 0...100 %
    Mode,   // 0...2
    MarkerOn,
    Fade, // 0...100 %
    Count
};
}

class SampleTestList : public TestParameterList
{
public:
    static constexpr const char* productIdentifier = "sampletest";
    SampleTestList();
};

class SampleTestProcessor : public TableTestProcessor<SampleTestList>
{
public:
    std::vector<Parameter*> sampleParameters();
};

// Takes what the view hands over and reads it whole, as a sample source would.
class RecordingLoader : public SampleLoaderDelegate
{
public:
    bool canLoad (juce::AudioFormatReader* reader) override;
    void loadSample (juce::AudioFormatReader* reader) override;

    int loads = 0;
    int canLoadCalls = 0;
    juce::AudioBuffer<float> sample;
};

// A small stereo test signal: a decaying tone in the left channel, noise bursts in the right.
juce::AudioBuffer<float> makeTestSample (int frames);
// Fills a view's waveforms from a buffer the caller keeps alive.
void showSample (SampleView& view, const juce::AudioBuffer<float>& buffer);
// The bytes of a buffer written in a format JUCE writes ("wav", "flac", "aiff", "ogg").
juce::MemoryBlock encodeSample (const juce::AudioBuffer<float>& buffer, const juce::String& format, int bits = 16);
