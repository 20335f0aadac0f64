/*
 * Tests an overlay in which a parameter's value is typed as text, by driving it the way a user
 * would and reading the result back from a small audio processor. A fixture keeps that processor,
 * a set of parameter descriptions and a hidden overlay together, and every test gets a fresh copy
 * of all three. Control runs from opening the overlay with one or two rows, through key presses or
 * clicks on a row's widgets, to the host parameter, whose value is then checked in its own units.
 * Each row pairs a host parameter with a description looked up under the same id, so the ids and
 * ranges in both must agree.
 */
#include "ShellTestSupport.h"

#include "ui/shell/ControlEditorOverlay.h"

using namespace shelltest;

namespace
{
using R = juce::Rectangle<int>;

// A host with the kinds of parameter the value editor meets: float, integer and boolean.
class TestHost : public juce::AudioProcessor
{
public:
    // The parameter tree registers its parameters on this processor and records its changes in the
    // undo manager, so both must exist before it is built.
    TestHost() : tree (*this, &undoManager, "Parameters", makeLayout()) {}

    // Static because it runs while the tree member is still being initialised and so must not
    // touch the instance.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("DryWet", 1), "Dry/Wet", juce::NormalisableRange<float> (0.0f, 100.0f), 100.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("Lfo1FreeRate", 1), "Rate", juce::NormalisableRange<float> (0.1f, 20.0f), 4.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("Filter1Freq", 1), "Freq", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID ("SequencerLength", 1), "Length", 1, 16, 16));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID ("SequencerGridSnap", 1), "Snap", false));
        return layout;
    }

    const juce::String getName() const override { return "host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Reads the normalised 0 to 1 value and maps it through the parameter's range, so 0.375 on
    // DryWet gives 37.5. The id must be one from makeLayout: an unknown id yields a null
    // parameter, which is dereferenced here.
    float plain (const char* id) { return tree.getParameter (id)->convertFrom0to1 (tree.getParameter (id)->getValue()); }

    // Declared before the tree, which keeps a pointer to it; members are destroyed in reverse
    // order, so the manager outlives the tree.
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState tree;
};

// Member order matters here: the overlay comes last and is destroyed first, while its parent
// component, the descriptions and the host's undo manager still exist.
struct ValueEditor : ::testing::Test
{
    ValueEditor()
    {
        editor.setSize (1000, 500);
        // Adds the overlay without showing it, so a later isVisible() check tells whether open()
        // or a closing action really changed something.
        editor.addChildComponent (overlay);
        // Leaves a 48 pixel strip free at the top; 48 + 452 fills the 500 pixel height of the
        // parent.
        overlay.setBounds (0, 48, 1000, 452);
        overlay.setUndoManager (&host.undoManager);
    }

    // Takes the description by reference and passes on its address, so it has to stay alive as
    // long as the row is in use. Fixture members and locals of the test both meet this.
    ControlEditorRow row (const char* id, Parameter& description, const char* title = "TITLE")
    {
        return { host.tree.getParameter (id), ControlEditorItem (title, &description) };
    }

    // The field already holds the current value when the overlay opens, so it is emptied first;
    // otherwise the new text would mix with the old. Return then commits the text.
    void typeAndReturn (ControlEditorParameter& r, const juce::String& text)
    {
        clearField (r.valueEditor);
        type (r.valueEditor, text);
        pressKey (r.valueEditor, juce::KeyPress (juce::KeyPress::returnKey));
    }

    TestHost host;
    Parameter dryWet { 0, "DryWet", ParameterRange (0.0f, 100.0f, ParameterUnit::Percent), 100.0f, 0 };
    Parameter rate { 1, "Lfo1FreeRate", ParameterRange (0.1f, 20.0f, ParameterUnit::Rate), 4.0f, 0 };
    // Same parameter and range as the description above; only the flag differs, which switches the
    // display from a period in milliseconds to hertz.
    Parameter rateHz { 1, "Lfo1FreeRate", ParameterRange (0.1f, 20.0f, ParameterUnit::Rate, { ParameterFlags::RateInHertz }), 4.0f, 0 };
    Parameter freq { 2, "Filter1Freq", ParameterRange (0.0f, 1.0f, ParameterUnit::Decimal), 0.5f, 0 };
    Parameter length { 3, "SequencerLength", ParameterRange (1.0f, 16.0f, ParameterUnit::Integer), 16.0f, 0 };
    Parameter snap { 4, "SequencerGridSnap", ParameterRange (0.0f, 1.0f, ParameterUnit::Switch), 0.0f, 0 };
    looktest::EditorStandIn editor { 500.0f };
    ControlEditorOverlay overlay;
};
} // namespace

TEST_F (ValueEditor, LaidOutSafelyBeforeTheFirstOpeningThenForOneAndTwoRows)
{
    // Replaces the fixture's bounds with round numbers. A 200 by 120 panel centred in 1000 by 400
    // lands at x = (1000 - 200) / 2 = 400 and y = (400 - 120) / 2 = 140.
    overlay.setBounds (0, 0, 1000, 400);
    EXPECT_TRUE (overlay.panelBounds.isEmpty());
    EXPECT_EQ (overlay.opacity, 0.95f);
    const auto blank = looktest::render (overlay);  // paints nothing, divides by nothing
    EXPECT_EQ (blank.getPixelAt (500, 200), juce::Colour (Palette::background));

    ASSERT_TRUE (overlay.open ({ row ("DryWet", dryWet) }));
    EXPECT_EQ (overlay.panelBounds, R (400, 140, 200, 120));
    EXPECT_FALSE (overlay.rows[1]->isVisible());
    // Opening again without closing swaps the rows. Two rows are 300 wide each instead of 200, so
    // the panel starts at (1000 - 600) / 2 = 200.
    ASSERT_TRUE (overlay.open ({ row ("DryWet", dryWet), row ("SequencerLength", length) }));
    EXPECT_EQ (overlay.panelBounds, R (200, 140, 600, 120));
    EXPECT_EQ (overlay.rows[0]->getBounds(), R (200, 140, 300, 120));
    EXPECT_EQ (overlay.rows[1]->getBounds(), R (500, 140, 300, 120));
    EXPECT_TRUE (overlay.rows[1]->isVisible());

    auto& r = *overlay.rows[0];
    // Child bounds are relative to the row, not the overlay. The widgets keep 4 pixel gaps: the
    // field ends at 150, the unit starts at 154 and ends at 200, and the button runs from 204 to
    // 296.
    EXPECT_EQ (r.nameLabel.getBounds(), R (0, 0, 300, 40));
    EXPECT_EQ (r.valueEditor.getBounds(), R (4, 44, 146, 32));
    EXPECT_EQ (r.unitLabel.getBounds(), R (154, 44, 46, 32));
    EXPECT_EQ (r.okButton.getBounds(), R (204, 44, 92, 32));
    EXPECT_EQ (r.defaultButton.getBounds(), R (4, 84, 292, 32));

    const auto image = looktest::render (overlay);
    // The point is (10, 42) inside the first row, between the name, which ends at 40, and the
    // field, which starts at 44, so it samples the panel's own fill.
    EXPECT_TRUE (looktest::pixelIs (image, 210, 182, juce::Colour (0xff003d52), 2));

    // Rows without a host parameter do not open it.
    overlay.setVisible (false);
    EXPECT_FALSE (overlay.open ({ ControlEditorRow {} }));
    EXPECT_FALSE (overlay.isVisible());
}

TEST_F (ValueEditor, ShowsTheValueWithItsUnit)
{
    struct Case
    {
        Parameter* description;
        const char* id;
        const char* text;
        const char* unit;
    };
    // Three of the cases below share this one value of 37.5, so only their descriptions can
    // account for the different units.
    host.tree.getParameter ("DryWet")->setValueNotifyingHost (0.375f);
    Parameter decibels { 0, "DryWet", ParameterRange (0.0f, 100.0f, ParameterUnit::Decibels), 0.0f, 0 };
    Parameter semitones { 0, "DryWet", ParameterRange (0.0f, 100.0f, ParameterUnit::Semitones), 0.0f, 0 };
    // The rate is 4 Hz in both of its cases: as a period it reads 1000 / 4 = 250 ms, with the
    // hertz flag it reads 4.
    const Case cases[] = {
        { &dryWet, "DryWet", "37.5", "%" },           { &decibels, "DryWet", "37.5", "dB" },
        { &semitones, "DryWet", "37.5", "st" },       { &rate, "Lfo1FreeRate", "250", "ms" },
        { &rateHz, "Lfo1FreeRate", "4", "Hz" },       { &freq, "Filter1Freq", "0.5", "" },
        { &length, "SequencerLength", "16", "" },     { &snap, "SequencerGridSnap", "0", "" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (overlay.open ({ row (c.id, *c.description) }));
        EXPECT_EQ (overlay.rows[0]->valueEditor.getText(), c.text) << c.id;
        EXPECT_EQ (overlay.rows[0]->unitLabel.getText(), juce::String (c.unit)) << c.id;
    }
}

TEST_F (ValueEditor, TypedValuesAreSetExactlyClampedOrRefused)
{
    struct Case
    {
        const char* text;
        float expected;  // NAN: refused, value unchanged, overlay stays open
    };
    // Out of range numbers are clamped, so 250 becomes 100, but text that is no finite number is
    // refused, including 1e999, which overflows. The parameter's own unit may follow the number, a
    // foreign one such as dB may not.
    const Case cases[] = {
        { "37.5", 37.5f }, { " 12 ", 12.0f }, { "42 %", 42.0f }, { "+8", 8.0f }, { "250", 100.0f }, { "-5", 0.0f }, { "1e1", 10.0f },
        { "12abc", NAN },  { "abc", NAN },    { "", NAN },       { "inf", NAN }, { "nan", NAN },   { "1e999", NAN }, { "12 dB", NAN },
    };
    for (const auto& c : cases)
    {
        // Resets to 90, which is none of the expected results, so a refused text and an accepted
        // one cannot be confused.
        host.tree.getParameter ("DryWet")->setValueNotifyingHost (0.9f);
        ASSERT_TRUE (overlay.open ({ row ("DryWet", dryWet) }));
        typeAndReturn (*overlay.rows[0], c.text);
        // NAN compares unequal even to itself, so the refused cases have to be picked out with
        // isnan.
        if (std::isnan (c.expected))
        {
            EXPECT_FLOAT_EQ (host.plain ("DryWet"), 90.0f) << "\"" << c.text << "\" must be refused";
            EXPECT_TRUE (overlay.isVisible()) << c.text;
            EXPECT_EQ (overlay.rows[0]->valueEditor.findColour (juce::TextEditor::outlineColourId), juce::Colour (Palette::accentRed));
        }
        else
        {
            EXPECT_FLOAT_EQ (host.plain ("DryWet"), c.expected) << c.text;
            EXPECT_FALSE (overlay.isVisible()) << c.text;
        }
    }
}

TEST_F (ValueEditor, IntegerAndBooleanParametersTakeTheirOwnSteps)
{
    struct Case
    {
        const char* id;
        Parameter* description;
        const char* text;
        float expected;
    };
    // Values are clamped and rounded to whole steps: 7.6 gives 8, 99 gives 16. Nothing is reset
    // between cases, so the snap switch goes on, off and on again, and each of its cases has to
    // make a real change.
    const Case cases[] = {
        { "SequencerLength", &length, "7", 7.0f },   { "SequencerLength", &length, "7.6", 8.0f },
        { "SequencerLength", &length, "99", 16.0f }, { "SequencerLength", &length, "0", 1.0f },
        { "SequencerGridSnap", &snap, "1", 1.0f },   { "SequencerGridSnap", &snap, "0.2", 0.0f },
        { "SequencerGridSnap", &snap, "5", 1.0f },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (overlay.open ({ row (c.id, *c.description) }));
        typeAndReturn (*overlay.rows[0], c.text);
        EXPECT_FLOAT_EQ (host.plain (c.id), c.expected) << c.id << " " << c.text;
    }
    ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (host.tree.getParameter ("SequencerGridSnap")), nullptr);
    // The last case typed 5, so the switch must have ended up on.
    EXPECT_TRUE (dynamic_cast<juce::AudioParameterBool*> (host.tree.getParameter ("SequencerGridSnap"))->get());
}

TEST_F (ValueEditor, ARateTypedAsAPeriodAndUndoneInOneStep)
{
    ASSERT_TRUE (overlay.open ({ row ("Lfo1FreeRate", rate) }));
    // Flushes values still waiting to reach the tree before the history is cleared; in the other
    // order they could show up later as an extra undoable change.
    host.tree.copyState();
    host.undoManager.clearUndoHistory();

    // 500 ms is 1000 / 500 = 2 Hz.
    typeAndReturn (*overlay.rows[0], "500");
    EXPECT_FLOAT_EQ (host.plain ("Lfo1FreeRate"), 2.0f);
    host.tree.copyState();  // the tree writes its values on a timer; flush it
    ASSERT_TRUE (host.undoManager.canUndo());
    host.undoManager.undo();
    EXPECT_FLOAT_EQ (host.plain ("Lfo1FreeRate"), 4.0f);

    // A period of 0 ms is no rate at all.
    ASSERT_TRUE (overlay.open ({ row ("Lfo1FreeRate", rate) }));
    typeAndReturn (*overlay.rows[0], "0");
    EXPECT_FLOAT_EQ (host.plain ("Lfo1FreeRate"), 4.0f);
    EXPECT_TRUE (overlay.isVisible());
}

TEST_F (ValueEditor, DefaultCustomRangeAndPressesBesideThePanel)
{
    // "Set to default value" ignores an edited text and closes.
    host.tree.getParameter ("DryWet")->setValueNotifyingHost (0.2f);
    ASSERT_TRUE (overlay.open ({ row ("DryWet", dryWet) }));
    // The parameter stands at 20 and the field holds edited text, so a result of 100 can only have
    // come from the default.
    type (overlay.rows[0]->valueEditor, "55");
    click (overlay.rows[0]->defaultButton);
    EXPECT_FLOAT_EQ (host.plain ("DryWet"), 100.0f);
    EXPECT_FALSE (overlay.isVisible());

    // A custom range shows and sets its own unit and scale.
    ControlEditorItem custom ("CUTOFF", &freq);
    custom.hasCustomRange = true;
    custom.unit = "Hz";
    custom.minimum = 20.0f;
    custom.maximum = 20000.0f;
    // Given on the parameter's own 0 to 1 scale, not in hertz like the minimum and maximum; the
    // default button below sets exactly 0.25.
    custom.defaultValue = 0.25f;
    host.tree.getParameter ("Filter1Freq")->setValueNotifyingHost (0.5f);
    ASSERT_TRUE (overlay.open ({ { host.tree.getParameter ("Filter1Freq"), custom } }));
    // Halfway along the custom range: 20 + 0.5 * (20000 - 20) = 10010.
    EXPECT_EQ (overlay.rows[0]->valueEditor.getText(), "10010");
    EXPECT_EQ (overlay.rows[0]->unitLabel.getText(), "Hz");
    EXPECT_EQ (overlay.rows[0]->nameLabel.getText(), "CUTOFF");
    typeAndReturn (*overlay.rows[0], "20000 Hz");
    EXPECT_FLOAT_EQ (host.plain ("Filter1Freq"), 1.0f);
    ASSERT_TRUE (overlay.open ({ { host.tree.getParameter ("Filter1Freq"), custom } }));
    click (overlay.rows[0]->defaultButton);
    EXPECT_FLOAT_EQ (host.plain ("Filter1Freq"), 0.25f);

    // Beside the panel: closes, nothing set even with an edited text; escape likewise.
    ASSERT_TRUE (overlay.open ({ row ("DryWet", dryWet) }));
    type (overlay.rows[0]->valueEditor, "3");
    // The panel is centred in the overlay, so a press near the top left corner falls outside it.
    overlay.mouseDown (mouseEvent (overlay, { 10.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_FALSE (overlay.isVisible());
    ASSERT_TRUE (overlay.open ({ row ("DryWet", dryWet) }));
    type (overlay.rows[0]->valueEditor, "3");
    pressKey (overlay.rows[0]->valueEditor, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (overlay.isVisible());
    // DryWet has stood at 100 since the default button was pressed, so one check covers both ways
    // of cancelling.
    EXPECT_FLOAT_EQ (host.plain ("DryWet"), 100.0f);
}

// Writes images to look at and compares no pixels; the only things that can fail here are the two
// openings.
TEST_F (ValueEditor, Pictures)
{
    for (const float height : looktest::editorHeights)
    {
        looktest::EditorStandIn stand (height);
        stand.setSize ((int) (2.0f * height), (int) height);
        ControlEditorOverlay panel;
        stand.addChildComponent (panel);
        // Scales the 48 pixel strip with the height, so a height of 750 would give 72.
        const int top = (int) (height / 500.0f * 48.0f);
        panel.setBounds (0, top, stand.getWidth(), stand.getHeight() - top);
        ASSERT_TRUE (panel.open ({ row ("DryWet", dryWet, "DRY WET") }));
        looktest::writePicture (looktest::render (stand), "shell",
                                "value-editor-one-row-" + juce::String (stand.getWidth()) + "x" + juce::String (stand.getHeight()));
        ASSERT_TRUE (panel.open ({ row ("Lfo1FreeRate", rate, "LFO 1 RATE"), row ("SequencerLength", length, "SEQUENCER LENGTH") }));
        looktest::writePicture (looktest::render (stand), "shell",
                                "value-editor-two-rows-" + juce::String (stand.getWidth()) + "x" + juce::String (stand.getHeight()));
    }
}
