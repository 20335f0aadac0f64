/*
 * Runs a processor on a thread of its own at the pace of a 48 kHz host, from construction until
 * the destructor stops and joins it; the processor must outlive the object.
 */
#pragma once

#include "engine/Quessel2Processor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

// Blocks of 512 samples of a quiet sine every 10.67 ms, as a host's audio callback runs them.
class RealTimeAudio
{
public:
    explicit RealTimeAudio (Quessel2Processor& processor)
        : thread ([this, &processor]
                  {
                      tid.store (gettid());
                      juce::AudioBuffer<float> buffer (2, 512);
                      juce::MidiBuffer midi;
                      auto next = std::chrono::steady_clock::now();
                      for (std::int64_t block = 0; running.load(); ++block)
                      {
                          for (int c = 0; c < 2; ++c)
                              for (int i = 0; i < 512; ++i)
                                  buffer.setSample (c, i, 0.4f * std::sin (0.02f * (float) (512 * block + i)));
                          processor.processBlock (buffer, midi);
                          // Counts from the previous deadline, not from now, so a late block
                          // shortens the next sleep instead of shifting the schedule.
                          next += std::chrono::microseconds (10667);
                          std::this_thread::sleep_until (next);
                      }
                  })
    {
    }
    ~RealTimeAudio()
    {
        running.store (false);
        thread.join();
    }
    // Stays 0 until the thread has stored its id.
    std::atomic<pid_t> tid { 0 };

private:
    std::atomic<bool> running { true };
    // Declared last, so tid and running are initialised before the thread uses them.
    std::thread thread;
};
