#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Ends the whole test run when the scope it guards has not finished within its limit: a test of
// code that may hang (or read without end) must fail, not stall the run until CI gives up. The
// guarded code runs on the test's own thread; the limit is far above what it should take, and
// tests check the time they care about themselves.
class Watchdog
{
public:
    Watchdog (std::chrono::milliseconds limit, const char* what)
        : thread ([this, limit, what]
                  {
                      std::unique_lock<std::mutex> lock (mutex);
                      if (! condition.wait_for (lock, limit, [this] { return finished; }))
                      {
                          std::fprintf (stderr, "\n%s did not return within %lld ms\n", what, (long long) limit.count());
                          std::abort();
                      }
                  })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        condition.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool finished = false;
    std::thread thread;
};
