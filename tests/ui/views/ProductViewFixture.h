#pragma once

#include "presets/PresetTestSupport.h"
#include "ui/framework/ContainerTestSupport.h"

#include "engine/Quessel2DSPKernel.h"
#include "engine/Quessel2Processor.h"
#include "engine/parameters/ParameterList.h"
#include "engine/parameters/Quessel2ParameterIndex.h"
#include "ui/framework/ContainerBuilder.h"
#include "ui/framework/ContainerSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#ifndef TARVEL_TEST_FACTORY_FOLDER
#error "The view tests need the generated factory folder"
#endif

// A playing transport at a fixed tempo, moved on by the fixture block by block.
struct RunningTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::AudioPlayHead::PositionInfo position;
};

// The product's processor over the factory tables, an editor host of a given height and the
// product's two graph controls built through the container factory.
class ProductViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FolderProvider::setOverrides ({ folders.root.getChildFile ("Documents"), juce::File (TARVEL_TEST_FACTORY_FOLDER),
                                        folders.root.getChildFile ("Config/QANDEL Tarvel.settings") });
        processor = std::make_unique<Quessel2Processor>();
        editor = std::make_unique<TestEditorHost> (500.0f);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    Quessel2DSPKernel& kernel() const { return processor->getKernel(); }
    ParameterBase* entry (int index) const { return kernel().parameterList->byIndex[(std::size_t) index]; }
    juce::RangedAudioParameter& host (int index) const
    {
        return *processor->parameters.getParameter (juce::String (entry (index)->identifier));
    }
    float plain (int index) const { return ContainerSupport::plainValueOf (host (index)); }
    void setPlain (int index, float value) const
    {
        auto& p = host (index);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }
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
        ContainerBuilder builder;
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
        ContainerBuilder builder;
        return std::unique_ptr<UIContainer> (builder.build (entry (P::SequencerStep01Value), "", ContainerKind::CurveSequencer, extras, {}, {}));
    }

    // Adds a container to the editor host at (x, y, w, h) in design units of a 500-pixel editor,
    // makes the host its delegate and attaches it.
    void place (UIContainer& container, float w, float h, float x = 10.0f, float y = 10.0f)
    {
        placeContainer (*editor, container, processor->parameters, w, h, x, y);
    }

    void prepareAudio()
    {
        processor->prepareToPlay (48000.0, 512);
        transport.position.setBpm (120.0);
        transport.position.setIsPlaying (true);
        transport.position.setTimeInSamples (0);
        transport.position.setPpqPosition (0.0);
        processor->setPlayHead (&transport);
    }

    // Runs blocks of a sine through the processor with the transport moving on.
    void runAudio (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.4f * std::sin (0.03f * (float) (i + 512 * sample)));
            processor->processBlock (buffer, midi);
            ++sample;
            const auto samples = (std::int64_t) sample * 512;
            transport.position.setTimeInSamples (samples);
            transport.position.setPpqPosition ((double) samples / 48000.0 * 2.0);
        }
    }

    juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
    {
        return makeMouseEvent (target, position, mods, eventCounter);
    }

    static juce::ModifierKeys left() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
    static juce::ModifierKeys right() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

    static void writeViewPicture (const juce::Image& image, const juce::String& name) { writePictureTo ("pictures/views", image, name); }

    static bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    TemporaryFolders folders;
    std::unique_ptr<Quessel2Processor> processor;
    std::unique_ptr<TestEditorHost> editor;
    RunningTransport transport;
    int sample = 0;
    int eventCounter = 0;
};
