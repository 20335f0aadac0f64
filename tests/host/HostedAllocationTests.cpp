#include "HostSupport.h"
#include "engine/dsp/AllocationCounter.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using namespace Steinberg;

// Owned by the test, on its stack: no reference counting, no other interfaces.
#define TARVEL_PLAIN_UNKNOWN                                                                  \
    tresult PLUGIN_API queryInterface (const TUID, void** object) override                   \
    {                                                                                         \
        *object = nullptr;                                                                    \
        return kNoInterface;                                                                  \
    }                                                                                         \
    uint32 PLUGIN_API addRef() override { return 1; }                                         \
    uint32 PLUGIN_API release() override { return 1; }

// One parameter's automation in a block: a single point at its start, as a host sends it.
struct OnePoint final : Vst::IParamValueQueue
{
    TARVEL_PLAIN_UNKNOWN
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& v) override
    {
        if (index != 0)
            return kResultFalse;
        offset = 0;
        v = value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    Vst::ParamID id = 0;
    Vst::ParamValue value = 0.0;
};

// The automation a host hands to a block. Used for the output changes too: it takes the plug-in's
// reports into room made beforehand.
struct Changes final : Vst::IParameterChanges
{
    TARVEL_PLAIN_UNKNOWN
    int32 PLUGIN_API getParameterCount() override { return (int32) used; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) used ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        if (used == queues.size())
            return nullptr;
        index = (int32) used;
        queues[used].id = id;
        return &queues[used++];
    }

    std::vector<OnePoint> queues = std::vector<OnePoint> (512);
    size_t used = 0;
};

#undef TARVEL_PLAIN_UNKNOWN

Vst::ParamID vst3IdOf (juce::AudioProcessorParameter& parameter)
{
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter);
    return hosted != nullptr ? (Vst::ParamID) hosted->getParameterID().getLargeIntValue() : 0;
}
} // namespace

// Nothing on the audio thread allocates: not the plug-in's own processing, and not the VST3
// wrapper around it either (JUCE's copied a bus's channel map on every block, and its
// thread-local flag cost an allocation on the first block of every new thread). The count covers
// the module's whole process() call on the calling thread, first the test's own, then a new one,
// at every block length the hosted tests use (0 and 1 included), with automation arriving in
// every block, the plug-in reporting parameter changes back, and the transport running.
TEST (HostedAllocation, ProcessAllocatesNothingAtAnyBlockLength)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blocksPerLength = 16;
    for (const int length : { 0, 1, 17, 64, 512, 2048, 4096, 8192, 10000 })
    {
        SCOPED_TRACE (length);
        const int maximum = std::max (length, 1);
        auto plugin = loadPlugin (sampleRate, maximum);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (sampleRate, maximum);

        auto* component = vst3Component (*plugin);
        ASSERT_NE (component, nullptr);
        Vst::IAudioProcessor* processor = nullptr;
        ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)), kResultOk);
        ASSERT_NE (processor, nullptr);

        std::vector<Vst::ParamID> automated;
        for (const auto* name : { "OutputGain", "DryWet", "Filter1Freq", "Lfo1State" })
        {
            auto* parameter = findParameter (*plugin, name);
            ASSERT_NE (parameter, nullptr);
            automated.push_back (vst3IdOf (*parameter));
            ASSERT_NE (automated.back(), 0u) << name;
        }

        juce::AudioBuffer<float> input (2, maximum), output (2, maximum);
        float* inputs[] { input.getWritePointer (0), input.getWritePointer (1) };
        float* outputs[] { output.getWritePointer (0), output.getWritePointer (1) };
        Vst::AudioBusBuffers inputBus {}, outputBus {};
        inputBus.numChannels = outputBus.numChannels = 2;
        inputBus.channelBuffers32 = inputs;
        outputBus.channelBuffers32 = outputs;

        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid
                        | Vst::ProcessContext::kProjectTimeMusicValid | Vst::ProcessContext::kBarPositionValid;
        context.sampleRate = sampleRate;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;

        Changes in, out;
        const auto runBlocks = [&]
        {
            long allocations = 0;
            for (int block = 0; block < blocksPerLength; ++block)
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < length; ++i)
                        input.setSample (channel, i, 0.5f * (float) std::sin (0.03 * (i + block * length) + channel));
                in.used = 0;
                for (size_t p = 0; p < automated.size(); ++p)
                {
                    int32 index = 0;
                    auto* queue = static_cast<OnePoint*> (in.addParameterData (automated[p], index));
                    queue->value = (double) ((block + (int) p) % 4) / 3.0;
                }
                out.used = 0;
                const double beats = (double) context.projectTimeSamples / sampleRate * 2.0;
                context.projectTimeMusic = beats;
                context.barPositionMusic = std::floor (beats / 4.0) * 4.0;

                Vst::ProcessData data;
                data.processMode = Vst::kRealtime;
                data.symbolicSampleSize = Vst::kSample32;
                data.numSamples = length;
                data.numInputs = 1;
                data.numOutputs = 1;
                data.inputs = &inputBus;
                data.outputs = &outputBus;
                data.inputParameterChanges = &in;
                data.outputParameterChanges = &out;
                data.processContext = &context;
                {
                    const ScopedAllocationCounter counter;
                    EXPECT_EQ (processor->process (data), kResultOk);
                    allocations += counter.count();
                }
                context.projectTimeSamples += length;
            }
            return allocations;
        };
        EXPECT_EQ (runBlocks(), 0) << "allocations in " << blocksPerLength << " blocks of " << length << " samples";
        // A host may move its processing to a thread the module has not seen yet (a new audio
        // device, a render): the first blocks there allocate nothing either.
        long onNewThread = -1;
        std::thread ([&] { onNewThread = runBlocks(); }).join();
        EXPECT_EQ (onNewThread, 0) << "allocations in " << blocksPerLength << " blocks of " << length << " samples on a new thread";
        if (length > 0)
        {
            EXPECT_TRUE (std::isfinite (output.getSample (0, length - 1)));
        }

        processor->release();
        plugin->releaseResources();
    }
}
