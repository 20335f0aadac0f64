#pragma once

#include "ui/framework/UIContainer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What container a control description asks for, and how its parameters are handed over.
namespace ContainerKind
{
enum Kind : int
{
    Slider = 0,
    DoubleSlider = 1,
    Knob = 2,
    WaveformKnob = 3,
    OnOff = 4,
    OnOffGroup = 5,
    BitFlagsGroup = 6,
    SimpleButton = 7,
    XYControl = 8,
    TimeStopXYControl = 9,
    XYMidi = 10,
    Filter = 11,
    DoubleFilter = 12,
    Radio = 13,
    PeakMeter = 14,
    LED = 15,
    DropdownList = 16,
    MultiOscilloscope = 17,
    GranulizerView = 18,
    StepSequencer = 19,
    CurveSequencer = 20,
    WaveshaperView = 21,
    PhaserView = 22,
    Mutable = 23,
    ADSR = 24,
    FireflyView = 25,
    WavetableView = 26,
    TableWaveshaperView = 27,
    SimpleCurve = 28,
    CompressorView = 29,
    MultibandCompressor = 30,
    DoubleCompressorView = 31,
    SampleView = 32
};
} // namespace ContainerKind

// Turns one control description into a container. The caller owns the result; the factory sets
// no delegate, connector marks or colour and attaches nothing.
class ContainerBuilder
{
public:
    virtual ~ContainerBuilder() {}

    // The framework's own kinds. Null for a kind outside 0...32 and for the view library's kinds
    // (8 to 12 and 17 to 32), which ViewContainerBuilder adds. A kind that reads more extra
    // parameters than it is given throws std::out_of_range before it builds anything.
    virtual UIContainer* build (ParameterBase* parameter, std::string label, int kind, std::vector<ParameterBase*> extraParameters,
                                std::vector<std::string> items, std::vector<std::uint32_t> itemColours);
};

// The two filters of a double filter graph, sorted from the described parameter followed by the
// extras: switches are enables, frequencies frequencies, decibel parameters resonances when
// their identifier holds "Res" and gains otherwise; a field already taken in the first record
// goes to the second.
std::pair<FilterHandleParameters, FilterHandleParameters> sortFilterHandles (ParameterBase* parameter,
                                                                           const std::vector<ParameterBase*>& extraParameters);

