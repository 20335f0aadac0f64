#include "Quessel2EditorTestSupport.h"

// The processor hands hosts the product editor, at its design size and within its limits.
TEST_F (Quessel2EditorTest, CreateEditorOpensTheProductEditorAtTheDesignSize)
{
    std::unique_ptr<juce::AudioProcessorEditor> generic (processor->createEditor());
    auto* product = dynamic_cast<Quessel2Editor*> (generic.get());
    ASSERT_NE (product, nullptr);
    EXPECT_EQ (product->getWidth(), 1000);
    EXPECT_EQ (product->getHeight(), 500);
    EXPECT_TRUE (kernel().editorPresent.load());
    // Limits 800 x 400 to 1500 x 750 at 2:1.
    auto* constrainer = product->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 800);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1500);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 2.0);
    generic.reset();
    EXPECT_FALSE (kernel().editorPresent.load());
}

