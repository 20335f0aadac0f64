#include "ui/framework/ContainerBuilder.h"
#include "ui/views/CurveSequencer.h"
#include "ui/views/DoubleFilterView.h"
#include "ui/views/SimpleCurveView.h"
#include "ui/views/TableWaveshaperView.h"

// The view library's containers are wired in here, one case per kind, as their views are
// built; each reads its extra parameters with at() so that too few of them throw
// std::out_of_range before anything is constructed. Until then a view kind builds nothing and
// the editor leaves its parameter without a control.
UIContainer* buildViewContainer (ParameterBase* parameter, const std::string& label, int kind, const std::vector<ParameterBase*>& extraParameters)
{
    switch (kind)
    {
        case ContainerKind::TableWaveshaperView:
        {
            auto* fold = dynamic_cast<Parameter*> (extraParameters.at (0));
            auto* foldMode = dynamic_cast<Parameter*> (extraParameters.at (1));
            return new TableWaveshaperViewContainer (dynamic_cast<Parameter*> (parameter), fold, foldMode, label);
        }
        case ContainerKind::SimpleCurve:
        {
            auto* dots = extraParameters.size() > 0 ? dynamic_cast<ParameterUI*> (extraParameters[0]) : nullptr;
            auto* bipolar = extraParameters.size() > 1 ? dynamic_cast<Parameter*> (extraParameters[1]) : nullptr;
            return new SimpleCurveContainer (dynamic_cast<Parameter*> (parameter), label, dots, bipolar);
        }
        case ContainerKind::DoubleFilter:
        {
            const auto handles = sortFilterHandles (parameter, extraParameters);
            return new DoubleFilterContainer (handles.first, handles.second, label);
        }
        case ContainerKind::CurveSequencer:
        {
            std::vector<Parameter*> extras;
            for (auto* extra : extraParameters)
                extras.push_back (dynamic_cast<Parameter*> (extra));
            return new CurveSequencerContainer (dynamic_cast<Parameter*> (parameter), std::move (extras), label);
        }
        case ContainerKind::XYControl:
        case ContainerKind::TimeStopXYControl:
        case ContainerKind::XYMidi:
        case ContainerKind::Filter:
        case ContainerKind::MultiOscilloscope:
        case ContainerKind::GranulizerView:
        case ContainerKind::StepSequencer:
        case ContainerKind::WaveshaperView:
        case ContainerKind::PhaserView:
        case ContainerKind::Mutable:
        case ContainerKind::ADSR:
        case ContainerKind::FireflyView:
        case ContainerKind::WavetableView:
        case ContainerKind::CompressorView:
        case ContainerKind::MultibandCompressor:
        case ContainerKind::DoubleCompressorView:
        case ContainerKind::SampleView:
        default:
            return nullptr;
    }
}
