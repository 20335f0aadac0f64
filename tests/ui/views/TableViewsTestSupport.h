#pragma once

#include "../framework/ContainerTestSupport.h"

#include "engine/Quessel2DSPKernel.h"
#include "engine/Quessel2Processor.h"
#include "engine/parameters/Quessel2ParameterList.h"
#include "platform/FolderProvider.h"
#include "support/UniqueFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace P = Quessel2ParameterIndex;

// The product's processor with the factory tables, in a temporary home, behind an editor host
// of a chosen height: what the table and curve views are tested against.
class TableViewsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = makeUniqueTemporaryFolder ("tarvel-views-table");
        home = std::make_unique<TemporaryHome>();
        FolderProvider::setOverrides ({ root.getChildFile ("Documents"), juce::File (TARVEL_TEST_FACTORY_FOLDER),
                                        root.getChildFile ("Config/QANDEL Tarvel.settings") });
        processor = std::make_unique<Quessel2Processor>();
        processor->prepareToPlay (48000.0, 512);
        editor = std::make_unique<TestEditorHost> (500.0f);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        FolderProvider::clearOverrides();
        home.reset();
        root.deleteRecursively();
    }

    Quessel2DSPKernel& kernel() { return processor->getKernel(); }
    Parameter* parameterAt (int index) { return kernel().parameterList->getParameter (index); }
    juce::RangedAudioParameter& host (int index) { return *processor->parameters.getParameter (juce::String (parameterAt (index)->identifier)); }
    float plain (int index) { return host (index).convertFrom0to1 (host (index).getValue()); }
    void setPlain (int index, float value) { host (index).setValueNotifyingHost (host (index).convertTo0to1 (value)); }

    // Runs audio blocks of a quiet sine, as a host would.
    void runBlocks (int count, int samples = 512)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        juce::MidiBuffer midi;
        for (int b = 0; b < count; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < samples; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.03f * (float) (i + samples * blockCounter)));
            processor->processBlock (buffer, midi);
            ++blockCounter;
        }
    }

    // Hands the kernel a table of `frames` frames whose frame f holds value(f, i) at sample i, and
    // lets the audio thread take it.
    void loadTable (int frames, const std::function<float (int, int)>& value)
    {
        std::vector<float> samples ((size_t) frames * TableStore::frameSize);
        for (int f = 0; f < frames; ++f)
            for (int i = 0; i < (int) TableStore::frameSize; ++i)
                samples[(size_t) f * TableStore::frameSize + (size_t) i] = value (f, i);
        ASSERT_TRUE (kernel().setTable (samples.data(), samples.size()));
        runBlocks (1);
    }

    void place (UIContainer& container, float w, float h, float x = 10.0f, float y = 10.0f)
    {
        placeContainer (*editor, container, processor->parameters, w, h, x, y);
    }

    juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods, int clicks = 1)
    {
        return makeMouseEvent (target, position, mods, eventCounter, clicks);
    }

    // A right press as JUCE delivers it: the component, then every container above it.
    void rightClick (juce::Component& target) { deliverRightClick (target, eventCounter); }

    RepaintCounter& countRepaints() { return installRepaintCounter (*editor); }

    void flush() { processor->parameters.copyState(); }

    // Writes a picture under the build folder's pictures/views-table. A member, not a free
    // function: the effect views' free one of the same name writes elsewhere.
    static void writeViewPicture (const juce::Image& image, const juce::String& name) { writePictureTo ("pictures/views-table", image, name); }
    static void pump (int milliseconds = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    juce::File root;
    std::unique_ptr<TemporaryHome> home;
    std::unique_ptr<Quessel2Processor> processor;
    std::unique_ptr<TestEditorHost> editor;
    int eventCounter = 0;
    int blockCounter = 0;
};

// The brightest of a few pixels around (x, y), as a sum of red, green and blue, to allow for
// anti-aliasing: a curve through (x, y) lights at least one of them.
inline int brightnessNear (const juce::Image& image, int x, int y, int radius = 1)
{
    int best = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
        {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= image.getWidth() || py >= image.getHeight())
                continue;
            const auto c = image.getPixelAt (px, py);
            best = std::max (best, (int) c.getRed() + (int) c.getGreen() + (int) c.getBlue());
        }
    return best;
}

// The start points of a path's sub-paths, in order.
inline std::vector<juce::Point<float>> subPathStarts (const juce::Path& path)
{
    std::vector<juce::Point<float>> starts;
    juce::Path::Iterator it (path);
    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            starts.push_back ({ it.x1, it.y1 });
    return starts;
}
