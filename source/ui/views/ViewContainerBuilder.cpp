/*
 * Creates the view container that matches a kind number and passes kinds it does not handle on to
 * ContainerBuilder::build. The two failure cases differ: a required extra parameter that is absent
 * throws std::out_of_range, while an entry of the wrong type becomes a null pointer and still
 * reaches the constructor. The result is a plain pointer from new, handed to the caller.
 */
#include "ui/views/ViewContainerBuilder.h"

#include "ui/views/CompressorViews.h"
#include "ui/views/CurveSequencer.h"
#include "ui/views/DoubleFilterView.h"
#include "ui/views/FilterPadView.h"
#include "ui/views/MultibandCompressorView.h"
#include "ui/views/ADSRView.h"
#include "ui/views/FireflyView.h"
#include "ui/views/GranulizerView.h"
#include "ui/views/MultiOscilloscopeView.h"
#include "ui/views/StepSequencerView.h"
#include "ui/views/MutableContainer.h"
#include "ui/views/PhaserView.h"
#include "ui/views/SampleViewContainer.h"
#include "ui/views/SimpleCurveView.h"
#include "ui/views/TableWaveshaperView.h"
#include "ui/views/TimeStopPad.h"
#include "ui/views/WaveshaperView.h"
#include "ui/views/WavetableView.h"
#include "ui/views/XYMidiPad.h"

namespace
{
// One case per view kind; each reads its extra parameters with at() so that too few of them
// throw std::out_of_range before anything is constructed. Null for any other kind.
UIContainer* buildViewContainer (ParameterBase* parameter, const std::string& label, int kind, const std::vector<ParameterBase*>& extraParameters)
{
    // Both casts give null for a null entry as well as for one of another type, so a null from
    // them does not mean that the entry was absent.
    auto asParameter = [] (ParameterBase* entry) { return dynamic_cast<Parameter*> (entry); };
    auto asDisplay = [] (ParameterBase* entry) { return dynamic_cast<ParameterUI*> (entry); };

    switch (kind)
    {
        case ContainerKind::TableWaveshaperView:
        {
            // Both extras are required and are read into locals first; a description with one
            // extra throws before the container is created.
            auto* fold = dynamic_cast<Parameter*> (extraParameters.at (0));
            auto* foldMode = dynamic_cast<Parameter*> (extraParameters.at (1));
            return new TableWaveshaperViewContainer (dynamic_cast<Parameter*> (parameter), fold, foldMode, label);
        }
        case ContainerKind::SimpleCurve:
        {
            // Here both extras are optional and tested by size instead: with one entry only dots
            // is set, with none both stay null.
            auto* dots = extraParameters.size() > 0 ? dynamic_cast<ParameterUI*> (extraParameters[0]) : nullptr;
            auto* bipolar = extraParameters.size() > 1 ? dynamic_cast<Parameter*> (extraParameters[1]) : nullptr;
            return new SimpleCurveContainer (dynamic_cast<Parameter*> (parameter), label, dots, bipolar);
        }
        case ContainerKind::DoubleFilter:
        {
            // The main parameter is sorted together with the extras, so it need not end up as the
            // first handle.
            const auto handles = sortFilterHandles (parameter, extraParameters);
            return new DoubleFilterContainer (handles.first, handles.second, label);
        }
        case ContainerKind::CurveSequencer:
        {
            // Any number of extras is accepted, even none. Entries of another type are kept as
            // null so that the later ones hold their index.
            std::vector<Parameter*> extras;
            for (auto* extra : extraParameters)
                extras.push_back (dynamic_cast<Parameter*> (extra));
            return new CurveSequencerContainer (dynamic_cast<Parameter*> (parameter), std::move (extras), label);
        }

        case ContainerKind::CompressorView:
        {
            // The main parameter is cast to ParameterUI in the return below, but the two extras to
            // Parameter.
            auto* first = asParameter (extraParameters.at (0));
            auto* second = asParameter (extraParameters.at (1));
            return new CompressorViewContainer (asDisplay (parameter), first, second, label);
        }

        case ContainerKind::WaveshaperView:
            // No extra parameter: a display without drags; otherwise the vertical and the
            // horizontal drag targets.
            if (extraParameters.empty())
                return new WaveshaperViewContainer (parameter, nullptr, nullptr, label);
            // Exactly one extra gets past the empty test and throws at at (1); the drag targets
            // come as a pair or not at all.
            return new WaveshaperViewContainer (parameter, asParameter (extraParameters.at (0)), asParameter (extraParameters.at (1)), label);

        case ContainerKind::PhaserView:
            // A throw from at() inside the arguments leaves nothing behind, since new frees its
            // memory when the initialisation fails.
            return new PhaserViewContainer (asParameter (parameter), asParameter (extraParameters.at (0)), label);

        case ContainerKind::Mutable:
        {
            // The main parameter and at least two extras: the container reads three.
            std::vector<Parameter*> list { asParameter (parameter) };
            // The extras follow the main parameter, so extra 0 sits at index 1 of the list. Extras
            // beyond the second are passed along too.
            for (auto* entry : extraParameters)
                list.push_back (asParameter (entry));
            (void) extraParameters.at (1);
            // The size check above has to stay ahead of this line: it throws while only the local
            // list exists.
            return new MutableContainer (std::move (list), label);
        }

        case ContainerKind::WavetableView:
            return new WavetableViewContainer (asParameter (parameter), asParameter (extraParameters.at (0)), label);

        case ContainerKind::DoubleCompressorView:
            return new DoubleCompressorViewContainer (asDisplay (parameter), label);

        case ContainerKind::MultibandCompressor:
        {
            // Unlike the list for Mutable, this one leaves out the main parameter, which goes in
            // separately as the display. Five extras throw, six pass.
            std::vector<Parameter*> thresholds;
            for (auto* entry : extraParameters)
                thresholds.push_back (asParameter (entry));
            // Three bands of two thresholds each: fewer is a fault of the description.
            (void) extraParameters.at (5);
            return new MultibandCompressorContainer (asDisplay (parameter), std::move (thresholds), label);
        }

        case ContainerKind::MultiOscilloscope:
        {
            auto* container = new MultiOscilloscopeContainer (asDisplay (parameter), label);
            // Raised before the pointer is returned, so the caller receives the container with the
            // flag already set.
            container->needsRefresh = true;
            return container;
        }

        case ContainerKind::GranulizerView:
            return new GranulizerViewContainer (asDisplay (parameter), label);

        case ContainerKind::FireflyView:
            return new FireflyViewContainer (asDisplay (parameter), label);

        case ContainerKind::StepSequencer:
        case ContainerKind::ADSR:
        {
            // Both kinds pass the main parameter separately, and it counts as one of the values.
            // Index 14 therefore demands 15 extras for 16 steps, and index 2 demands three extras
            // for the four envelope values.
            std::vector<Parameter*> extras;
            for (auto* entry : extraParameters)
                extras.push_back (asParameter (entry));
            // Sixteen steps, or attack, decay, sustain and release: fewer is a fault of the
            // description.
            (void) extraParameters.at (kind == ContainerKind::StepSequencer ? 14 : 2);
            // Only one of the two returns runs, so extras is moved from once.
            if (kind == ContainerKind::StepSequencer)
                return new StepSequencerContainer (asParameter (parameter), std::move (extras), label);
            return new ADSRContainer (asParameter (parameter), std::move (extras), label);
        }

        case ContainerKind::SampleView:
        {
            // Reverse, level, start, end, marker, mode, marker switch, fade.
            std::vector<Parameter*> list;
            // The list holds the extras alone, in the order named above, with null for a wrong
            // type so that no later entry shifts. The main parameter is passed on uncast, as a
            // ParameterBase.
            for (auto* entry : extraParameters)
                list.push_back (asParameter (entry));
            (void) extraParameters.at (7);
            return new SampleViewContainer (parameter, std::move (list), label);
        }

        case ContainerKind::XYControl:
            // The main parameter drives the first axis and extra 0 the second.
            return new XYControlContainer<XYControlView> (asParameter (parameter), asParameter (extraParameters.at (0)), label);

        case ContainerKind::Filter:
            return new FilterContainer (asParameter (parameter), asParameter (extraParameters.at (0)), label);

        case ContainerKind::TimeStopXYControl:
        {
            // The order of the extras is fixed: the second axis, then the parameter that a press
            // switches on.
            auto* y = asParameter (extraParameters.at (0));
            auto* third = asParameter (extraParameters.at (1));
            return new TimeStopXYControlContainer (asParameter (parameter), y, third, label);
        }

        case ContainerKind::XYMidi:
            // With a single extra parameter the pad has no hold switch and holds for ever.
            if (extraParameters.size() < 2)
                return new XYMidiContainer (asParameter (parameter), asParameter (extraParameters.at (0)), nullptr, label);
            // Reached with two or more extras; those after the second are ignored. With none at
            // all, the branch above throws at at (0).
            return new XYMidiContainer (asParameter (parameter), asParameter (extraParameters.at (0)), asParameter (extraParameters.at (1)), label);

        default:
            // The only null this function returns, since new throws instead of giving null. build
            // relies on that to tell an unhandled kind from a created container.
            return nullptr;
    }
}
} // namespace

UIContainer* ViewContainerBuilder::build (ParameterBase* parameter, std::string label, int kind, std::vector<ParameterBase*> extraParameters,
                                          std::vector<std::string> items, std::vector<std::uint32_t> itemColours)
{
    // The label and extras go in by reference and are copied where needed, so they are still
    // intact for the fallback below. An exception from here leaves build without trying that
    // fallback.
    if (auto* container = buildViewContainer (parameter, label, kind, extraParameters))
        return container;
    // The arguments can be moved because nothing reads them afterwards. items and itemColours
    // matter only on this path; the view kinds above ignore them.
    return ContainerBuilder::build (parameter, std::move (label), kind, std::move (extraParameters), std::move (items), std::move (itemColours));
}
