#pragma once

#include "engine/parameters/ParameterList.h"
#include "engine/parameters/Quessel2ParameterIndex.h"
#include "engine/parameters/StandardParameterRanges.h"

#include <string>
#include <vector>

std::string filterStateText (int index);
std::string filter1TypeText (int index);
std::string filter2TypeText (int index);
std::string syncModeText (int index);
std::string sequencerResolutionText (int index);

// Sync-rate fractions of the LFOs, longest first.
const std::vector<SyncFraction>& syncRateFractions();
// Sequencer steps per beat for each resolution position.
const std::vector<float>& sequencerResolutionValues();

// The product's range records: the standard ones, then the product's own.
struct Quessel2ParameterRanges : StandardParameterRanges
{
    Quessel2ParameterRanges();

    ParameterRange filterState, filter1Type, filter2Type;
    ParameterRange inputGain, outputGain, filterGain;
    ParameterRange syncMode;
    SyncRateRange syncRate;
    ParameterRange timeShape, lfoSmooth, freeRate;
    ParameterRange lfo1Destinations, lfo2Destinations;
    ParameterRange envelopeGain, envelopeAttack, envelopeRelease, envelopeDestinations;
    ParameterRange sequencerResolution, stepCurve, sequencerDestinations, sequencerSmooth;
};

// The product's 105 parameter slots: 96 host parameters in registration order and nine
// editor-only display slots.
class Quessel2ParameterList : public ParameterList
{
public:
    Quessel2ParameterList();

    std::vector<int> getIndexSet() override { return { 0 }; }

    void addParameter (int index, const std::string& identifier, const ParameterRange& range, float defaultValue, int displaySlots);
    void addChoiceParameter (int index, const std::string& identifier, float minimum, float maximum, float defaultValue,
                             std::initializer_list<int> flagBits, float scale);
    void addSyncRateParameter (int index, const std::string& identifier, const SyncRateRange& range, SyncFraction defaultFraction,
                               int displaySlots);
    void addDisplayParameter (int index, const std::string& identifier, int displaySlots);
};
