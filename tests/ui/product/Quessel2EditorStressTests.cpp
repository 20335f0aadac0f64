/*
 * Runs twelve editor lifetimes on the test's own thread against one processor that two worker
 * threads keep busy until a shared atomic flag clears.
 */
#include "Quessel2EditorTestSupport.h"

#include <atomic>
#include <random>
#include <thread>

namespace P = Quessel2ParameterIndex;

// The editor opens, ticks and closes while the audio thread runs with every modulator on and a
// third thread automates every host parameter; tables switch between the opens. Closing while
// automation arrives must touch nothing the editor has freed.
class Quessel2EditorStress : public Quessel2EditorTest
{
};

TEST_F (Quessel2EditorStress, OpenTickCloseUnderAutomationAndAudio)
{
    for (const int index : { P::Lfo1State, P::Lfo2State, P::EnvelopeFollowerState, P::SequencerState })
        setPlain (index, 1);

    std::vector<juce::RangedAudioParameter*> hostParameters;
    // Filled before the threads start and only read afterwards, so the automation thread needs no
    // lock.
    for (auto* parameter : processor->parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            hostParameters.push_back (ranged);

    std::atomic<bool> running { true };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 256);
                           juce::MidiBuffer midi;
                           int block = 0;
                           while (running.load())
                           {
                               // The offset moves on one buffer per block, so block 3 passes 768;
                               // widening before the multiplication keeps the product out of int
                               // range limits.
                               fillSine (buffer, (std::int64_t) 256 * block, 0.4f, 0.02f);
                               processor->processBlock (buffer, midi);
                               ++block;
                           }
                       });
    std::thread automation ([&]
                            {
                                std::mt19937 random (7);
                                std::uniform_real_distribution<float> unit (0.0f, 1.0f);
                                // The flag is read only between full passes, so a pass already
                                // begun still finishes after the stop.
                                while (running.load())
                                    for (auto* parameter : hostParameters)
                                        parameter->setValueNotifyingHost (unit (random));
                            });

    const int tables = (int) kernel().tableEntries.size();
    for (int cycle = 0; cycle < 12; ++cycle)
    {
        open();
        for (int t = 0; t < 5; ++t)
        {
            tick();
            pump (2);
        }
        // The remainder wraps the choice: with 5 tables, cycle 7 picks table 2. The guard avoids
        // dividing by zero.
        if (tables > 0)
            editor->itemSelected (editor->tableDropdown, cycle % tables, "");
        tick();
        // Destroys the editor while both threads still run.
        editor.reset();
    }

    running.store (false);
    // Both lambdas hold references to locals, and destroying an unjoined std::thread terminates
    // the program.
    audio.join();
    automation.join();
    EXPECT_FALSE (kernel().editorPresent.load());
}
