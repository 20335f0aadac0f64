#pragma once

#include "ui/framework/ContainerBuilder.h"

// The container factory of an editor built from the view library: the framework's kinds plus
// the views' own (graphs, pads, sequencers, meters and the sample view).
class ViewContainerBuilder : public ContainerBuilder
{
public:
    UIContainer* build (ParameterBase* parameter, std::string label, int kind, std::vector<ParameterBase*> extraParameters,
                        std::vector<std::string> items, std::vector<std::uint32_t> itemColours) override;
};
