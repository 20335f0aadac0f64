#pragma once

#include "ui/ProductProcessorFixture.h"
#include "ui/framework/ContainerTestSupport.h"

#include "engine/parameters/ParameterList.h"
#include "engine/parameters/Quessel2ParameterIndex.h"
#include "ui/views/ViewContainerBuilder.h"
#include "ui/framework/ContainerSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// A playing transport at a fixed tempo, moved on by the fixture block by block.
struct RunningTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::AudioPlayHead::PositionInfo position;
};

// The product's processor over the factory tables, an editor host of a given height and the
// product's two graph controls built through the container factory.
class ProductViewTest : public ProductProcessorTest
{
protected:
    void SetUp() override
    {
        ProductProcessorTest::SetUp();
        bindings = makeBindings (*processor);
        editor = std::make_unique<TestEditorHost> (500.0f);
    }

    void TearDown() override
    {
        editor.reset();
        bindings.reset();
        ProductProcessorTest::TearDown();
    }

    ParameterBase* entry (int index) const { return kernel().parameterList->byIndex[(std::size_t) index]; }
    // A modulation destination choice by the destination's identifier.
    void setDestination (int index, const juce::String& identifier) const
    {
        auto& p = host (index);
        const auto range = p.getNormalisableRange();
        for (float v = range.start; v <= range.end; v += 1.0f)
            if (p.getText (p.convertTo0to1 (v), 64) == identifier)
            {
                setPlain (index, v);
                return;
            }
        ADD_FAILURE() << "no destination " << identifier;
    }

    std::unique_ptr<UIContainer> buildFilterGraph() const
    {
        namespace P = Quessel2ParameterIndex;
        ViewContainerBuilder builder;
        return std::unique_ptr<UIContainer> (builder.build (entry (P::FilterViewParameter), "", ContainerKind::DoubleFilter,
                                                            { entry (P::Filter2Freq), entry (P::Filter2Res), entry (P::Filter2Gain),
                                                              entry (P::Filter1Freq), entry (P::Filter1Res), entry (P::Filter1Gain) },
                                                            {}, {}));
    }

    std::unique_ptr<UIContainer> buildSequencer() const
    {
        namespace P = Quessel2ParameterIndex;
        std::vector<ParameterBase*> extras;
        for (int k = 1; k < 16; ++k)
            extras.push_back (entry (P::SequencerStep01Value + 2 * k));
        for (int k = 0; k < 16; ++k)
            extras.push_back (entry (P::SequencerStep01Curve + 2 * k));
        ViewContainerBuilder builder;
        return std::unique_ptr<UIContainer> (builder.build (entry (P::SequencerStep01Value), "", ContainerKind::CurveSequencer, extras, {}, {}));
    }

    // Adds a container to the editor host at (x, y, w, h) in design units of a 500-pixel editor,
    // makes the host its delegate and attaches it.
    void place (UIContainer& container, float w, float h, float x = 10.0f, float y = 10.0f)
    {
        placeContainer (*editor, container, *bindings, w, h, x, y);
    }

    // What the editor's timer does first: hands the marked parameter changes to the subscribers.
    void deliver() { bindings->deliverPending(); }

    void prepareAudio()
    {
        prepare();
        transport.position.setBpm (120.0);
        transport.position.setIsPlaying (true);
        transport.position.setTimeInSamples (0);
        transport.position.setPpqPosition (0.0);
        processor->setPlayHead (&transport);
    }

    // Runs blocks of the fixture's sine through the processor with the transport moving on.
    void runAudio (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            runBlocks (1);
            const auto samples = (std::int64_t) blockCounter * 512;
            transport.position.setTimeInSamples (samples);
            transport.position.setPpqPosition ((double) samples / 48000.0 * 2.0);
        }
    }

    juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods, int clicks = 1)
    {
        return makeMouseEvent (target, position, mods, eventCounter, clicks);
    }

    // A right press as JUCE delivers it: the component, then every container above it.
    void rightClick (juce::Component& target) { deliverRightClick (target, eventCounter); }

    // Installs a repaint counter on the editor host (owned by the host).
    RepaintCounter& countRepaints() { return installRepaintCounter (*editor); }

    static juce::ModifierKeys left() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
    static juce::ModifierKeys right() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

    static void writeViewPicture (const juce::Image& image, const juce::String& name) { writePictureTo ("pictures/views", image, name); }

    static bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    std::unique_ptr<ParameterBindings> bindings;
    std::unique_ptr<TestEditorHost> editor;
    RunningTransport transport;
    int eventCounter = 0;
};
