#pragma once

#include "ui/framework/OnOffContainer.h"
#include "ui/views/XYControlView.h"


// The pad with its puck always shown, a crosshair in place of the tint, and a point that holds on
// release; without hold it springs back to the centre.
class XYMidiView : public XYControlView
{
public:
    XYMidiView();
};

// The XY MIDI pad with a "HOLD" switch in the bottom-right corner of the pad, bound to a third
// parameter. Without a hold parameter there is no switch and the pad holds for ever.
class XYMidiContainer : public XYControlContainer<XYMidiView>
{
public:
    XYMidiContainer (Parameter* x, Parameter* y, Parameter* holdParameter, std::string containerName);
    ~XYMidiContainer() override;

    void attach (ParameterBindings& bindings) override;
    void setColour (std::uint32_t argb) override;
    void setGreyedOut (bool shouldBeGreyed) override;
    void resized() override;

    std::unique_ptr<OnOffContainer> holdButton;
};
