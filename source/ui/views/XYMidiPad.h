#pragma once

#include "ui/framework/OnOffContainer.h"
#include "ui/views/XYControlView.h"

#include <atomic>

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
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void refresh() override;
    void setColour (std::uint32_t argb) override;
    void setGreyedOut (bool shouldBeGreyed) override;
    void resized() override;

    std::unique_ptr<OnOffContainer> holdButton;

private:
    // A hold change heard off the message thread waits here for the next refresh: the spring-back
    // writes parameters and must not race the mouse. -1: nothing pending; 0 or 1: the new hold.
    std::atomic<int> pendingHold { -1 };
    std::string holdID;
};
