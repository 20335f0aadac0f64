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
