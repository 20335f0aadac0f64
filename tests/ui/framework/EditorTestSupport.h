#pragma once

#include "ContainerTestSupport.h"

#include "ui/framework/ContainerBuilder.h"
#include "ui/framework/Editor.h"
#include "ui/framework/Page.h"
#include "ui/framework/Section.h"

#include <memory>
#include <vector>

// A layout cell of a section: the parameter's container, its height and the gap above it in the
// section's vertical units, its share of the column's width and the containers stacked on it.
inline LayoutCell layoutCell (int index, float height, float gap = 0.0f, float widthFraction = 1.0f, std::vector<int> extras = {})
{
    LayoutCell c;
    c.parameterIndex = index;
    c.height = height;
    c.gapAbove = gap;
    c.widthFraction = widthFraction;
    c.extraIndices = std::move (extras);
    return c;
}

inline LayoutColumn layoutColumn (std::vector<LayoutCell> cells, float weight)
{
    LayoutColumn c;
    c.cells = std::move (cells);
    c.widthWeight = weight;
    return c;
}

// A two-page design over the container tests' parameter table:
//  "TONE":   section "Drive" (power switch Power in its title, LED Activity at its right end)
//            with Drive over Mode, and Shape beside them; section "Filter" with Sync over the
//            stacked LowFreq / HighFreq (Sync chooses), and the InputMeter beside them.
//  "OUTPUT": section "Output" with Mix over Routes, whose kind no factory knows.
// The design's own rule: Shape is enabled only while Mode is 1 or 2.
class EditorTestDesign : public PluginDesign
{
public:
    EditorTestDesign();
    ~EditorTestDesign() override;

    std::vector<Page*> createPages() override;
    std::map<int, ControlDescription> createControlDescriptions() override;
    std::vector<EnableRule*> getEnableRules() override { return { shapeRule }; }
    std::vector<VisibilitySwitch*> getVisibilitySwitches() override { return { rateSwitch }; }
    juce::XmlElement* getLogo() override { return logo.get(); }
    int getRefreshRate() override { return refreshRate; }

    // Variations: only the first page, and the timer's rate.
    bool singlePage = false;
    int refreshRate = 60;

    std::unique_ptr<juce::XmlElement> logo;
    std::unique_ptr<Section> drive, filter, output;
    std::unique_ptr<Page> tone, outputPage;
    // Deleted by the editor.
    EnableRule* shapeRule;
    VisibilitySwitch* rateSwitch;
};

// The editor tests' fixture: the container tests' processor and an editor on the test design.
class EditorTest : public ContainerTest
{
protected:
    void TearDown() override;

    Editor& open();
    void close() { editorUnderTest.reset(); }
    EditorTestDesign& design() { return static_cast<EditorTestDesign&> (*editorUnderTest->design); }
    UIContainer& container (int index) { return *editorUnderTest->containers.at (index); }
    void tick() { editorUnderTest->timerCallback(); }

    std::unique_ptr<Editor> editorUnderTest;
};

// Writes a picture under the build folder's pictures/editor.
void writeEditorPicture (const juce::Image& image, const juce::String& name);

// Checks a picture of a whole editor (one pixel per editor pixel) for what every shown section
// of the page draws, at points computed from the section's bounds: its wash of its own colour
// fading down from its top edge (probed in its margins, where nothing else draws), and its title
// in its colour. A section left unpainted, painted in another colour, or missing its title fails.
void expectSectionsDrawn (const juce::Image& picture, const juce::Component& editor, const Page& page, const juce::String& where);
