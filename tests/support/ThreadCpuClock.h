#pragma once

#include <chrono>
#include <ctime>

// The processor time of the calling thread, as a std::chrono clock. Tests that bound how long
// their own code takes measure with it: other jobs on a busy machine (or sanitizer threads) move
// the wall clock, not the time this thread itself spends. Code that might block rather than spin
// stays guarded by a Watchdog as well.
struct ThreadCpuClock
{
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadCpuClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point (duration ((rep) t.tv_sec * 1000000000 + (rep) t.tv_nsec));
    }
};
