#include "ui/framework/ContainerBuilder.h"

// The view library's containers are wired in here, one case per kind, as their views are
// built; each reads its extra parameters with at() so that too few of them throw
// std::out_of_range before anything is constructed. Until then a view kind builds nothing and
// the editor leaves its parameter without a control.
UIContainer* buildViewContainer (ParameterBase*, const std::string&, int kind, const std::vector<ParameterBase*>&)
{
    switch (kind)
    {
        case ContainerKind::XYControl:
        case ContainerKind::TimeStopXYControl:
        case ContainerKind::XYMidi:
        case ContainerKind::Filter:
        case ContainerKind::DoubleFilter:
        case ContainerKind::MultiOscilloscope:
        case ContainerKind::GranulizerView:
        case ContainerKind::StepSequencer:
        case ContainerKind::CurveSequencer:
        case ContainerKind::WaveshaperView:
        case ContainerKind::PhaserView:
        case ContainerKind::Mutable:
        case ContainerKind::ADSR:
        case ContainerKind::FireflyView:
        case ContainerKind::WavetableView:
        case ContainerKind::TableWaveshaperView:
        case ContainerKind::SimpleCurve:
        case ContainerKind::CompressorView:
        case ContainerKind::MultibandCompressor:
        case ContainerKind::DoubleCompressorView:
        case ContainerKind::SampleView:
        default:
            return nullptr;
    }
}
