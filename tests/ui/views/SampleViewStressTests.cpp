#include "SampleViewTestSupport.h"

#include <thread>

// Host automation moves every bound parameter from a second thread while the editor's tick
// delivers the marked changes, applies them and the view repaints.
namespace
{
class SampleViewStressTest : public ContainerTest
{
};
} // namespace

TEST_F (SampleViewStressTest, ParameterChangesCrossToTheTickWithoutARace)
{
    SampleTestProcessor sampler;
    SampleViewContainer container (sampler.parameterAt (SampleIndex::Main), sampler.sampleParameters(), "sample");
    editor->addAndMakeVisible (container);
    container.setBounds (0, 0, 400, 200);
    const auto samplerBindings = makeBindings (sampler);
    container.attach (*samplerBindings);
    const auto sample = makeTestSample (20000);
    showSample (*container.sampleView, sample);

    std::atomic<bool> running { true };
    std::thread automation ([&] {
        juce::Random random (3);
        while (running.load())
            for (int index = SampleIndex::Reverse; index <= SampleIndex::Fade; ++index)
                sampler.host (index).setValueNotifyingHost (random.nextFloat());
    });
    juce::Image image (juce::Image::ARGB, 400, 200, true);
    for (int tick = 0; tick < 300; ++tick)
    {
        samplerBindings->deliverPending();
        container.refresh();
        juce::Graphics g (image);
        container.paintEntireComponent (g, false);
    }
    running = false;
    automation.join();
    samplerBindings->deliverPending();
    container.refresh();
    editor->removeChildComponent (&container);
    // The last values the second thread set are the ones shown.
    EXPECT_NEAR (container.sampleView->window->controlView->cursors[0]->position, sampler.plain (SampleIndex::Start) / 100.0f, 1e-4f);
    EXPECT_NEAR (container.sampleView->window->waveforms[0]->gain, std::pow (10.0f, 0.05f * sampler.plain (SampleIndex::Level)), 1e-3f);
}
