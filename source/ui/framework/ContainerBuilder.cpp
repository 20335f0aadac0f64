/*
 * Maps a numeric kind and a described parameter to a newly allocated container, and separately
 * sorts a mixed parameter list into two filter records. The builder casts the described parameter
 * once to each of the two types most containers take, then the chosen case moves the label, items
 * and colours into the container it makes. A parameter of another type casts to null, and that
 * null is handed to the constructor as it is.
 */
#include "ui/framework/ContainerBuilder.h"

#include "ui/framework/DoubleSliderContainer.h"
#include "ui/framework/DropdownListContainer.h"
#include "ui/framework/LEDContainer.h"
#include "ui/framework/OnOffGroupContainer.h"
#include "ui/framework/PeakMeterContainer.h"
#include "ui/framework/RadioContainer.h"
#include "ui/framework/SimpleButtonContainer.h"
#include "ui/framework/SliderContainer.h"

std::pair<FilterHandleParameters, FilterHandleParameters> sortFilterHandles (ParameterBase* parameter,
                                                                           const std::vector<ParameterBase*>& extraParameters)
{
    std::pair<FilterHandleParameters, FilterHandleParameters> handles;
    // The described parameter leads the list, so it claims its field in the first record before
    // any extra can.
    std::vector<ParameterBase*> list { parameter };
    list.insert (list.end(), extraParameters.begin(), extraParameters.end());

    for (auto* entry : list)
    {
        // Null entries and entries that are not a Parameter both cast to null and are skipped.
        auto* p = dynamic_cast<Parameter*> (entry);
        if (p == nullptr)
            continue;
        // A pointer to member picks the field once, so the code below can fill that field in
        // either record.
        Parameter* FilterHandleParameters::*field = nullptr;
        if (p->unit == ParameterUnit::Switch)
            field = &FilterHandleParameters::enable;
        else if (p->unit == ParameterUnit::Frequency)
            field = &FilterHandleParameters::frequency;
        else if (p->unit == ParameterUnit::Decibels)
            field = p->identifier.find ("Res") != std::string::npos ? &FilterHandleParameters::resonance : &FilterHandleParameters::gain;
        else
            continue;

        // Two frequency parameters end up as first.frequency and second.frequency, in list order.
        // A third would replace the one in the second record.
        if (handles.first.*field == nullptr)
            handles.first.*field = p;
        else
            handles.second.*field = p;
    }
    return handles;
}

UIContainer* ContainerBuilder::build (ParameterBase* parameter, std::string label, int kind, std::vector<ParameterBase*> extraParameters,
                                      std::vector<std::string> items, std::vector<std::uint32_t> itemColours)
{
    if (kind < 0 || kind > ContainerKind::SampleView)
        return nullptr;

    auto* main = dynamic_cast<Parameter*> (parameter);
    auto* entry = dynamic_cast<ParameterUI*> (parameter);
    // The bounds-checked at() makes a missing extra throw, while an extra of another type comes
    // back as null.
    auto extra = [&extraParameters] (std::size_t i) { return dynamic_cast<Parameter*> (extraParameters.at (i)); };

    switch (kind)
    {
        case ContainerKind::Slider:
            return new SliderContainer (main, std::move (label), std::move (items));

        case ContainerKind::DoubleSlider:
        {
            // Fetched before the container is allocated, so a missing extra throws with nothing to
            // release.
            auto* second = extra (0);
            return new DoubleSliderContainer (main, second, std::move (label), std::move (itemColours));
        }

        case ContainerKind::Knob:
        {
            auto* knob = new KnobContainer (main, std::move (label), std::move (items));
            // The activity parameter is optional: the test for an empty list keeps a knob without
            // extras from throwing.
            if (! extraParameters.empty())
                knob->activityParameter = dynamic_cast<ParameterUI*> (extraParameters[0]);
            return knob;
        }

        case ContainerKind::WaveformKnob:
            // Without items the knob has no drawing to show in its centre.
            return new WaveformKnobContainer (main, std::move (label), items.empty() ? std::string() : items[0]);

        case ContainerKind::OnOff:
            return new OnOffContainer (main, std::move (label), std::move (items));

        case ContainerKind::OnOffGroup:
        {
            // The described parameter is entry 0 and extra i is entry i + 1. Extras that are not a
            // Parameter stay in the list as null, which keeps the later positions unchanged.
            std::vector<ParameterBase*> list { main };
            for (std::size_t i = 0; i < extraParameters.size(); ++i)
                list.push_back (extra (i));
            return new OnOffGroupContainer (std::move (list), std::move (label), std::move (items));
        }

        case ContainerKind::BitFlagsGroup:
            return new BitFlagsGroupContainer (main, std::move (label), std::move (items));

        case ContainerKind::SimpleButton:
            return new SimpleButtonContainer (main, std::move (label));

        case ContainerKind::Radio:
            return new RadioContainer (main, std::move (label), std::move (items));

        case ContainerKind::PeakMeter:
            return new PeakMeterContainer (entry, std::move (label));

        case ContainerKind::LED:
            return new LEDContainer (entry, std::move (label));

        case ContainerKind::DropdownList:
            // Takes the parameter uncast, unlike the other kinds, so the list can be built on any
            // ParameterBase.
            return new DropdownListContainer (parameter, std::move (label), std::move (items), std::move (itemColours));

        default:
            return nullptr;
    }
}
