#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::test
{
/** A program started with fork and exec, its output in a log file, its environment the test's own plus
    overrides; killed and reaped if still running at the end of the scope. */
class ChildProcess
{
public:
    /** arguments[0] is an absolute path or a name looked up on PATH; overrides are "NAME=value". */
    ChildProcess (const std::vector<std::string>& arguments, const std::vector<std::string>& overrides,
                  const juce::File& logFile);
    ~ChildProcess();

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    pid_t getPid() const { return pid; }

    /** Waits until the condition holds; false when the process has ended first or the time ran out. */
    template <typename Condition>
    bool waitFor (Condition condition, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (condition())
                return true;
            if (hasExited())
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return false;
    }

    /** Waits for the process to end; false when it is still running at the deadline. */
    bool waitForExit (std::chrono::seconds limit);
    bool hasExited();
    /** The wait status once the process has ended. */
    int getStatus() const { return status; }

    /** The full path of a program on PATH, or an empty string. */
    static std::string findOnPath (const std::string& name);

private:
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
};
}   // namespace tarvo::test
