/*
 * Draws the five modulation views at three editor heights and writes a picture of each state; the
 * only automatic check is that enough bright pixels are there. Each pass sets the editor height,
 * builds fresh containers, gives them values and hands each one to shoot, which renders, counts
 * and writes. The processor outlives the passes, so a parameter keeps its value until a later pass
 * sets it again.
 */
#include "ModViewTestSupport.h"

#include "ui/views/ADSRView.h"
#include "ui/views/FireflyView.h"
#include "ui/views/GranulizerView.h"
#include "ui/views/MultiOscilloscopeView.h"
#include "ui/views/StepSequencerView.h"

#include <cmath>

namespace
{
class ModViewPictureTest : public ModViewTest
{
protected:
    // Renders the container over the editor background and checks the picture is not empty.
    void shoot (UIContainer& container, const juce::String& name, int height)
    {
        // Every second pixel in each direction is sampled, so one sample stands for four pixels
        // and 20 bright ones for roughly 80. The count says something only while the background
        // itself has a brightness of 0.3 or less.
        auto image = renderComponent (container, juce::Colour (Palette::background));
        int lit = 0;
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                lit += image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;
        EXPECT_GT (lit, 20) << name.toStdString();
        // The height in the name keeps the three sizes from overwriting each other. A failed count
        // does not end the test, so the picture is still written.
        writeModPicture (image, name + "-" + juce::String (height));
    }

    // A cloud of grains at every stage of their lives, spread over the space.
    static std::vector<Grain> cloud (int frame)
    {
        std::vector<Grain> grains;
        // The fixed seed and the same number of draws for each grain give the same 90 grains on
        // each call; only progress depends on frame.
        juce::Random random (1234);
        for (int i = 0; i < 90; ++i)
        {
            Grain g;
            g.depthPosition = random.nextFloat() * 60000.0f + 2000.0f;
            g.length = 2000.0f + random.nextFloat() * 8000.0f;
            g.horizontal = (random.nextFloat() - 0.5f) * 30.0f;
            g.vertical = random.nextFloat();
            g.colourIndex = i % 4;
            g.thickness = 0.15f + 0.35f * random.nextFloat();
            // The remainder keeps progress below 1: a start of 0.85 at frame 3 gives 1.15, which
            // wraps to 0.15.
            g.progress = std::fmod (random.nextFloat() + 0.1f * (float) frame, 1.0f);
            g.reversed = (i % 5) == 0;
            g.fadeShape = random.nextFloat();
            grains.push_back (g);
        }
        return grains;
    }
};
} // namespace

TEST_F (ModViewPictureTest, EveryModulationViewAtThreeSizes)
{
    for (int height : { 400, 500, 750 })
    {
        SCOPED_TRACE (height);
        editor->setEditorHeight ((float) height);

        std::vector<Parameter*> extras;
        for (int i = 1; i < 16; ++i)
            extras.push_back (mod->parameterAt (ModIndex::Step0 + i));
        // The sine keeps the values within the range of 0 to 10: step 0 gets 5, step 1 about 8.2.
        for (int i = 0; i < 16; ++i)
            mod->setPlain (ModIndex::Step0 + i, 5.0f + 5.0f * std::sin ((float) i * 0.7f));
        StepSequencerContainer steps (mod->parameterAt (ModIndex::Step0), extras, "step sequencer");
        placeMod (steps, 320, 110);
        steps.refresh();
        shoot (steps, "step-sequencer", height);

        // An envelope being edited: the sustain slider dragged down with the mouse.
        ADSRContainer adsr (mod->parameterAt (ModIndex::Attack),
                            { mod->parameterAt (ModIndex::Decay), mod->parameterAt (ModIndex::Sustain), mod->parameterAt (ModIndex::Release),
                              mod->parameterAt (ModIndex::Velocity) },
                            "envelope");
        placeMod (adsr, 250, 130);
        mod->setPlain (ModIndex::Attack, 25.0f);
        mod->setPlain (ModIndex::Decay, 45.0f);
        mod->setPlain (ModIndex::Release, 60.0f);
        // Attack is the main parameter and slider 0, which makes Sustain, second of the extras,
        // slider 2.
        auto& sustain = *adsr.sliders[2]->slider;
        const auto centre = sustain.getLocalBounds().getCentre().toFloat();
        sustain.mouseDown (mouseEvent (sustain, centre, left()));
        sustain.mouseDrag (mouseEvent (sustain, centre.translated (0.0f, (float) sustain.getHeight() * 0.2f), left()));
        sustain.mouseUp (mouseEvent (sustain, centre.translated (0.0f, (float) sustain.getHeight() * 0.2f), left()));
        adsr.refresh();
        shoot (adsr, "adsr", height);

        MultiOscilloscopeContainer scope (mod->entryAt (ModIndex::Scope), "oscilloscope");
        placeMod (scope, 250, 120);
        scope.view->advance (1200);
        shoot (scope, "oscilloscope-running", height);
        scope.view->mouseDown (mouseEvent (*scope.view, { 3, 3 }, left()));
        // The press has paused the curves, so these 700 ms should not move them on from where the
        // 1200 ms left them.
        scope.view->advance (700);
        shoot (scope, "oscilloscope-paused", height);

        GranulizerViewContainer granulizer (mod->entryAt (ModIndex::Grains), "granulizer");
        placeMod (granulizer, 250, 160);
        granulizer.grainsView->grains = cloud (0);
        shoot (granulizer, "granulizer-cloud", height);
        granulizer.grainsView->grains = cloud (3);
        shoot (granulizer, "granulizer-cloud-later", height);

        // The readouts scale with the section the view sits in: a section of the view's height.
        juce::Component section;
        // The section is declared before the firefly, so it is destroyed after it, and JUCE then
        // takes it off the editor before the next height begins.
        editor->addAndMakeVisible (section);
        section.setBounds (editor->units (10), editor->units (10), editor->units (320), editor->units (170));
        FireflyViewContainer firefly (mod->entryAt (ModIndex::Firefly), "firefly");
        section.addAndMakeVisible (firefly);
        firefly.delegate = editor.get();
        firefly.setBounds (0, 0, section.getWidth(), section.getHeight());
        const auto modBindings = makeBindings (*mod);
        firefly.attach (*modBindings);
        auto* slot = mod->slot (ModIndex::Firefly);
        const float frames[][4] = { { 0.1f, 0.6f, 440.0f, 659.3f }, { 0.7f, 0.2f, 452.0f, 650.0f } };
        int frame = 0;
        for (const auto& values : frames)
        {
            for (int i = 0; i < 4; ++i)
                slot[i] = values[i];
            firefly.active = frame == 1;
            firefly.refresh();
            shoot (firefly, "firefly-" + juce::String (frame == 0 ? "open" : "active"), height);
            ++frame;
        }
    }
}
