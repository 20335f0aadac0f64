#pragma once

#include "../ProductProcessorFixture.h"
#include "../framework/ContainerTestSupport.h"

#include "ui/framework/Page.h"
#include "ui/framework/Section.h"
#include "ui/product/Quessel2Design.h"
#include "ui/product/Quessel2Editor.h"

#include <gtest/gtest.h>

#include <memory>

// Writes a picture of the product editor under the build folder's pictures/product-editor.
inline void writeProductPicture (const juce::Image& image, const juce::String& name)
{
    writePictureTo ("pictures/product-editor", image, name);
}

// The product's processor with the factory tables in a temporary home, prepared, and its editor.
class Quessel2EditorTest : public ProductProcessorTest
{
protected:
    void SetUp() override
    {
        ProductProcessorTest::SetUp();
        prepare();
    }

    void TearDown() override
    {
        editor.reset();
        ProductProcessorTest::TearDown();
    }

    Quessel2Editor& open (int width = 1000, int height = 500)
    {
        editor.reset();
        editor = std::make_unique<Quessel2Editor> (processor.get());
        editor->setSize (width, height);
        return *editor;
    }

    Quessel2Design& design() { return static_cast<Quessel2Design&> (*editor->design); }
    void tick() { editor->timerCallback(); }

    std::unique_ptr<Quessel2Editor> editor;
};

// The same with the editor (1000 x 500) in a window on the desktop, as a host shows it: keyboard
// focus and showing-state behave as in a host.
class Quessel2EditorInWindowTest : public Quessel2EditorTest
{
protected:
    void SetUp() override
    {
        Quessel2EditorTest::SetUp();
        open (1000, 500);
        editor->setVisible (true);
        window = std::make_unique<juce::Component>();
        window->setSize (1000, 500);
        window->addAndMakeVisible (*editor);
        window->addToDesktop (0);
        window->setVisible (true);
    }

    void TearDown() override
    {
        if (window != nullptr)
            window->removeFromDesktop();
        editor.reset();
        window.reset();
        Quessel2EditorTest::TearDown();
    }

    std::unique_ptr<juce::Component> window;
};
