#include "LookTestSupport.h"

#include "ui/framework/look/ButtonLookAndFeel.h"
#include "ui/framework/look/PresetButtonLookAndFeel.h"
#include "ui/framework/look/SliderLookAndFeel.h"

#include <memory>

using namespace looktest;

namespace
{
// A plain parent without metrics of its own: its children draw with the installed metrics.
struct PlainParent : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (Palette::background)); }
};

// Draws the same control, at the same pixel size, inside a parent.
juce::Image drawIn (juce::Component& parent, juce::Component& control, juce::LookAndFeel& laf)
{
    parent.setSize (control.getWidth(), control.getHeight());
    control.setLookAndFeel (&laf);
    parent.addAndMakeVisible (control);
    auto image = render (parent);
    parent.removeChildComponent (&control);
    control.setLookAndFeel (nullptr);
    return image;
}
} // namespace

// Two editors open at different sizes: every control draws with its own editor's metrics, whatever
// metrics the thread has installed at the time, exactly as it would with its editor's metrics
// installed.
TEST (PerEditorMetrics, ControlsDrawWithTheirOwnEditorsMetrics)
{
    struct Control
    {
        const char* name;
        std::function<std::unique_ptr<juce::Component>()> make;
        std::function<std::unique_ptr<juce::LookAndFeel>()> look;
    };
    const std::vector<Control> controls {
        { "knob",
          [] {
              auto s = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
              s->setValue (0.3, juce::dontSendNotification);
              s->setSize (90, 90);
              return s;
          },
          [] {
              auto l = std::make_unique<SliderLookAndFeel>();
              l->fixedText = "42%";
              return l;
          } },
        { "slider",
          [] {
              auto s = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
              s->setValue (0.6, juce::dontSendNotification);
              s->setSize (200, 26);
              return s;
          },
          [] {
              auto l = std::make_unique<SliderLookAndFeel>();
              l->fixedText = "60%";
              return l;
          } },
        { "toggle",
          [] {
              auto b = std::make_unique<juce::ToggleButton> ("PRE");
              b->setSize (100, 30);
              return b;
          },
          [] { return std::make_unique<ButtonLookAndFeel>(); } },
        { "shell toggle",
          [] {
              auto b = std::make_unique<juce::ToggleButton> ("ALL");
              b->setSize (100, 30);
              return b;
          },
          [] { return std::make_unique<PresetButtonLookAndFeel>(); } },
    };

    for (const auto& c : controls)
    {
        SCOPED_TRACE (c.name);
        auto control = c.make();
        auto look = c.look();

        EditorStandIn small (400.0f), large (750.0f);
        std::map<float, juce::Image> inEditor, installed;
        {
            // Metrics of neither editor installed while they paint.
            const ScopedDesignMetrics unrelated (editorMetrics (600.0f));
            inEditor[400.0f] = drawIn (small, *control, *look);
            inEditor[750.0f] = drawIn (large, *control, *look);
        }
        for (float height : { 400.0f, 750.0f })
        {
            const ScopedDesignMetrics own (editorMetrics (height));
            PlainParent parent;
            installed[height] = drawIn (parent, *control, *look);
        }
        EXPECT_TRUE (sameImage (inEditor[400.0f], installed[400.0f]));
        EXPECT_TRUE (sameImage (inEditor[750.0f], installed[750.0f]));
        EXPECT_FALSE (sameImage (inEditor[400.0f], inEditor[750.0f]));
    }
}
