#include "engine/dsp/SequencerStage.h"

#include <limits>

SyncStage::SyncStage() : triggerBuffer ((size_t) kMaxBlockSamples, 0.0f) {}

void SyncStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    clock.prepare (1, newSampleRate);
}

void SyncStage::setTransport (const TransportState& transport, bool isPlaying)
{
    const double newBpm = tempoOf (transport);
    const double newPosition = positionOf (transport);

    playing = isPlaying;
    bpm = newBpm;

    // Starting the transport fires at once wherever the song starts: a song-locked sequencer then
    // shows the step the song is in from the first sample, not the one it stopped on until the
    // next step begins.
    if (clock.playing == 0 && isPlaying)
    {
        clock.lastTick = -1;
        clock.armed = true;
    }
    clock.bpm = newBpm;
    clock.playing = isPlaying ? 1 : 0;
    clock.position = newPosition;
    if (! isPlaying)
        clock.armed = false;
}

CurveSequencerStage::CurveSequencerStage()
{
    sequencer.bipolarOutput = true;
}

void CurveSequencerStage::prepare (double newSampleRate)
{
    SyncStage::prepare (newSampleRate);
    sequencer.prepare (1, newSampleRate);
    setSmoothingTime (smoothingMs);
}

void CurveSequencerStage::setSmoothingTime (float milliseconds)
{
    smoothingMs = std::max (DspMath::finiteOr (milliseconds, 0.0f), 0.0f);
    const double samples = std::trunc ((double) (smoothingMs * 0.001f) * sampleRate);
    sequencer.smoothSamples = (int) std::min (samples, (double) std::numeric_limits<int>::max());
}

void CurveSequencerStage::setStepValue (int step, float value)
{
    if (step >= 0 && step < Sequencer::kMaxSteps)
        sequencer.steps[step].level = value;
}

void CurveSequencerStage::processCurves (float* out, int numSamples, const float* stepsPerBeat, const float* randomness, bool randomnessHolds)
{
    const int n = std::clamp (numSamples, 0, kMaxBlockSamples);
    if (n == 0)
        return;

    // Enabled, the sequencer writes every sample.
    if (! enabled)
    {
        std::fill (out, out + n, 0.0f);
        return;
    }

    const double s = stepsPerBeat != nullptr ? (double) stepsPerBeat[0] : 4.0;
    clock.stepsPerBeat = s;
    sequencer.stepsPerBeat = s;

    // The clock writes only where it fires: the buffer needs clearing only after a block it fired in.
    std::fill (triggerBuffer.begin(), triggerBuffer.begin() + firedSamples, 0.0f);
    clock.process (triggerBuffer.data(), n, 0);
    firedSamples = clock.pulses > 0 ? n : 0;

    sequencer.songLocked = mode == 1;
    if (sequencer.songLocked && (! playing || sequencer.currentStep < 0))
    {
        // At rest the sequencer stands on the step of the song position the host reports, with
        // that step's level and curve from the first block on; while the host stands still the
        // position does not run on within the block either.
        const double beatsPerSample = bpm / 60.0 / sampleRate;
        sequencer.restOnSongStep (beatsPerSample);
        if (! playing)
            sequencer.bpm = 0.0;
    }
    // While the song plays a step's level and curve are taken at its start, so an edit of the
    // step playing waits for its next turn; at rest the step held follows an edit, gliding there.
    if (! playing)
        sequencer.followStepEdits();
    // A block without a trigger reads the same as no trigger buffer, which spares the search for one.
    const bool anyTrigger = mode != 0 && clock.pulses > 0;
    // The depth is 1 throughout (no depth buffer), so the inputs hold when the randomness does.
    sequencer.process (anyTrigger ? triggerBuffer.data() : nullptr, nullptr, randomness, out, n, randomness == nullptr || randomnessHolds);
}
