#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace tarvo::test
{
/** Ends the whole test process with a failure when the scope it guards has not finished by the deadline:
    a load that never returns fails its test instead of blocking the suite. The guarded work runs on the
    calling thread (the message thread, for editors and hosted plug-ins). */
class Watchdog
{
public:
    explicit Watchdog (std::string whatIsGuarded, std::chrono::seconds deadline = std::chrono::seconds (30))
        : what (std::move (whatIsGuarded)), thread ([this, deadline] { watch (deadline); })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        condition.notify_one();
        thread.join();
    }

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

private:
    void watch (std::chrono::seconds deadline)
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (condition.wait_for (lock, deadline, [this] { return finished; }))
            return;

        std::fprintf (stderr, "\nWATCHDOG: not finished after %lld s, ending the test process: %s\n",
                      (long long) deadline.count(), what.c_str());
        std::fflush (stderr);
        std::_Exit (EXIT_FAILURE);
    }

    const std::string what;
    std::mutex mutex;
    std::condition_variable condition;
    bool finished = false;
    std::thread thread;   // last: starts after everything it uses
};

}   // namespace tarvo::test
