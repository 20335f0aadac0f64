#pragma once

#include "ui/framework/ContainerBuilder.h"
#include "ui/framework/PluginDesign.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Editor;
class EffectsTestProcessor;
class Page;
class Section;
struct MutableRowEntry;
struct MutableRowSpec;

// A titled, coloured area of a gallery page. Sections of one page row sit side by side; a
// section of row 1 starts a second row under the page's first section.
struct GallerySection
{
    int page;
    std::string title;
    std::uint32_t colour;
    float widthWeight;
    int pageRow;
};

// One placed view: the section it sits in (index into sections()), its parameter and kind. Each
// view is a column of its section, widthWeight wide relative to the section's other views.
struct GalleryRow
{
    int section;
    int parameterIndex;
    std::string label;
    int kind;
    std::vector<int> extraIndices;
    float widthWeight = 1.0f;
};

// A design of the tests' own that places every view kind of the view library over the effects
// test kernel, as a maker's other product would: three pages of titled sections, built from the
// row table. Add a row (and, where a view needs them, parameters to the test kernel) to place
// another kind.
class GalleryDesign : public PluginDesign
{
public:
    GalleryDesign();
    ~GalleryDesign() override;

    static const std::vector<std::string>& pageNames();
    static const std::vector<GallerySection>& sections();
    // Every view the gallery places, in page order.
    static const std::vector<GalleryRow>& rows();

    // Built on the first call from the row table; the same objects afterwards.
    std::vector<Page*> createPages() override;
    std::map<int, ControlDescription> createControlDescriptions() override;
    juce::XmlElement* getLogo() override { return nullptr; }

    // The section built for sections()[i], null before createPages.
    Section* sectionAt (std::size_t i) const { return i < builtSections.size() ? builtSections[i].get() : nullptr; }

private:
    std::vector<std::unique_ptr<Section>> builtSections;
    std::vector<std::unique_ptr<Page>> builtPages;
};

// What a product's editor hands its views after it has built them, for the gallery's views: the
// phaser's notches, the table's display curves, the mutable container's rows, a sample, grains
// in flight, an active firefly. Owns that data: it outlives the editor and whatever thread
// writes the curves.
class GalleryFeeds
{
public:
    static constexpr int tableFrames = 6;
    static constexpr int pointsPerFrame = 400;

    GalleryFeeds();
    ~GalleryFeeds();

    void handOver (Editor& editor);
    // Live values as an effect running on a signal would publish them: levels, bands, a step
    // pattern, an envelope, the firefly's readings, the table position.
    void publishDisplayValues (EffectsTestProcessor& processor);

    std::unique_ptr<std::atomic<float>[]> curves;
    std::atomic<int> frameCount { tableFrames };
    std::atomic<bool> tableChanged { true };
    float notchCentres[2] { 66.0f, 84.0f };
    float notchSpreadDb[2] { 26.0f, 22.0f };
    std::unique_ptr<MutableRowSpec> volume;
    std::unique_ptr<MutableRowEntry> level, scale;
    std::map<std::string, std::vector<MutableRowEntry*>> mutableSpecs;
    juce::AudioBuffer<float> sample;
};
