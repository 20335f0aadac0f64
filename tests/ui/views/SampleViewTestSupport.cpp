/*
 * Supplies the sample view tests with a parameter table, a loader that records what it is given, a
 * repeatable stereo signal, and helpers that show that signal in a view or encode it as an audio
 * file. The tests encode a signal, let the view open the file and compare what RecordingLoader
 * read with the source. showSample() skips files and points the waveforms straight at a buffer.
 */
#include "SampleViewTestSupport.h"

#include "engine/parameters/ParameterList.h"

#include <cmath>

SampleTestList::SampleTestList() : TestParameterList (SampleIndex::Count)
{
    using namespace SampleIndex;
    // The fourth argument is the default the view shows after attaching: start 10, end 90 and
    // marker 40 percent appear as cursor positions 0.1, 0.9 and 0.4.
    registerParameter (new Parameter (Main, "SampleMain", ParameterRange (0, 1, ParameterUnit::Decimal), 0, 0));
    registerParameter (new Parameter (Reverse, "SampleReverse", ParameterRange (0, 1, ParameterUnit::Decimal), 0, 0));
    registerParameter (new Parameter (Level, "SampleLevel", ParameterRange (-60, 12, ParameterUnit::Decibels), 0, 0));
    registerParameter (new Parameter (Start, "SampleStart", ParameterRange (0, 100, ParameterUnit::Percent), 10, 0));
    registerParameter (new Parameter (End, "SampleEnd", ParameterRange (0, 100, ParameterUnit::Percent), 90, 0));
    registerParameter (new Parameter (Marker, "SampleMarker", ParameterRange (0, 100, ParameterUnit::Percent), 40, 0));
    registerParameter (new Parameter (Mode, "SampleMode", ParameterRange (0, 2, ParameterUnit::Decimal), 0, 0));
    registerParameter (new Parameter (MarkerOn, "SampleMarkerOn", ParameterRange (0, 1, ParameterUnit::Decimal), 1, 0));
    registerParameter (new Parameter (Fade, "SampleFade", ParameterRange (0, 100, ParameterUnit::Percent), 50, 0));
}

std::vector<Parameter*> SampleTestProcessor::sampleParameters()
{
    std::vector<Parameter*> list;
    // Main is left out because the container takes it separately. The order counts, as the
    // container finds these by position: entry 7 is Fade.
    for (int i = SampleIndex::Reverse; i <= SampleIndex::Fade; ++i)
        list.push_back (parameterAt (i));
    return list;
}

bool RecordingLoader::canLoad (juce::AudioFormatReader* reader)
{
    // Takes ownership, so the reader is gone when this returns and the caller must not use it
    // again. A null reader is counted and refused.
    std::unique_ptr<juce::AudioFormatReader> owned (reader);
    ++canLoadCalls;
    return owned != nullptr;
}

void RecordingLoader::loadSample (juce::AudioFormatReader* reader)
{
    std::unique_ptr<juce::AudioFormatReader> owned (reader);
    // The reader must not be null here. The buffer takes the file's own channel count and length
    // before the whole file is read into it.
    sample.setSize ((int) owned->numChannels, (int) owned->lengthInSamples);
    owned->read (&sample, 0, (int) owned->lengthInSamples, 0, true, true);
    ++loads;
}

juce::AudioBuffer<float> makeTestSample (int frames)
{
    juce::AudioBuffer<float> buffer (2, frames);
    // The fixed seed makes each call with the same length return the same samples, so a test can
    // build the signal again and compare.
    juce::Random random (7);
    for (int i = 0; i < frames; ++i)
    {
        const float t = (float) i / (float) frames;
        buffer.setSample (0, i, 0.9f * std::exp (-3.0f * t) * std::sin (0.02f * (float) i) * (0.6f + 0.4f * std::sin (40.0f * t)));
        // Six bursts over the whole length, each loud for the first 30 percent of its sixth: t =
        // 0.20 gives 0.2 and is loud, t = 0.25 gives 0.5 and is quiet.
        const float burst = std::fmod (t * 6.0f, 1.0f) < 0.3f ? 0.8f : 0.15f;
        buffer.setSample (1, i, burst * (random.nextFloat() * 2.0f - 1.0f) * (1.0f - 0.5f * t));
    }
    return buffer;
}

void showSample (SampleView& view, const juce::AudioBuffer<float>& buffer)
{
    auto& window = *view.window;
    for (std::uint64_t i = 0; i < window.channelCount; ++i)
    {
        auto& waveform = *window.waveforms[i];
        // The waveform keeps a pointer into the buffer. A channel index past the last is held at
        // the last, so a mono buffer appears in both waveforms.
        waveform.samples = buffer.getReadPointer ((int) std::min<std::uint64_t> (i, (std::uint64_t) buffer.getNumChannels() - 1));
        waveform.sampleCount = (std::uint64_t) buffer.getNumSamples();
        // Needs the pointer and the count set above; the two flags then make the next refresh
        // rebuild and repaint the curve.
        waveform.computeMinMax();
        waveform.pathDirty = true;
        waveform.repaintPending = true;
    }
}

juce::MemoryBlock encodeSample (const juce::AudioBuffer<float>& buffer, const juce::String& format, int bits)
{
    juce::MemoryBlock block;
    std::unique_ptr<juce::AudioFormat> fmt;
    if (format == "wav")
        fmt = std::make_unique<juce::WavAudioFormat>();
    else if (format == "flac")
        fmt = std::make_unique<juce::FlacAudioFormat>();
    else if (format == "aiff")
        fmt = std::make_unique<juce::AiffAudioFormat>();
    else
        fmt = std::make_unique<juce::OggVorbisAudioFormat>();
    auto* stream = new juce::MemoryOutputStream (block, false);
    const int quality = format == "ogg" ? 0 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (fmt->createWriterFor (stream, 44100.0, (unsigned int) buffer.getNumChannels(), bits, {}, quality));
    if (writer == nullptr)
    {
        // The writer takes over the stream only when it is created, so on failure it is still ours
        // to delete. The empty block tells the caller that nothing was encoded.
        delete stream;
        return {};
    }
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    // Destroying the writer completes the file's header and flushes the stream into the block, so
    // it has to happen before the block is returned.
    writer.reset();
    return block;
}
