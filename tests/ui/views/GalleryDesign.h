#pragma once

#include "ui/framework/ContainerBuilder.h"
#include "ui/framework/PluginDesign.h"

#include <string>
#include <vector>

// A design of the tests' own that places every view kind of the view library over the effects
// test kernel, as a maker's other product would. One row per placed view: add a row (and, where
// a view needs them, parameters to the test kernel) to place another kind.
struct GalleryRow
{
    int parameterIndex;
    std::string label;
    int kind;
    std::vector<int> extraIndices;
    // Relative width of the view on its page.
    float widthWeight = 1.0f;
};

class GalleryDesign : public PluginDesign
{
public:
    GalleryDesign();

    // Every view the gallery places, in page order.
    static const std::vector<GalleryRow>& rows();

    // The pages need the editor's pages and sections; until a design is opened in the editor the
    // gallery is read through its descriptions.
    std::vector<Page*> createPages() override { return {}; }
    std::map<int, ControlDescription> createControlDescriptions() override;
    juce::XmlElement* getLogo() override { return nullptr; }
};
