#pragma once

#include "host/ChildProcess.h"

#include <memory>
#include <string>

namespace tarvo::test
{
/** jackd with its dummy driver under a server name of its own. Slow process cycles on a loaded machine
    are tolerated: no real-time scheduling and a long client timeout, so that no client is thrown out for
    being late. Ended with SIGTERM at the end of the scope.

    libjack names each client's notification socket in /dev/shm after the client and the user alone, not
    the server: the same client name on two servers at once (the Standalone's "Morvish Tarvo X", JUCE's
    device scan "JuceJackDummy", jack_lsp's "lsp") makes one of them fail to open. So while a test's server
    runs, it holds an exclusive lock on a file beside those sockets, which every test process of any build
    that runs such a server takes too. */
class JackdProcess
{
public:
    /** Takes the lock (waiting for other tests' servers to end, up to lockLimit), then starts the server
        with HOME and its log in the folder. */
    explicit JackdProcess (const juce::File& folder);
    ~JackdProcess();

    JackdProcess (const JackdProcess&) = delete;
    JackdProcess& operator= (const JackdProcess&) = delete;

    /** False when the lock was not free in time: then no server was started. */
    bool isStarted() const { return process != nullptr; }
    ChildProcess& getProcess() const { return *process; }

    const std::string& getName() const { return name; }
    juce::String getLog() const { return log.loadFileAsString(); }

    /** The name's environment variable for a process that should use this server by default. */
    std::string defaultServerVariable() const { return "JACK_DEFAULT_SERVER=" + name; }

    /** A name no running server has: pid and a random part, short enough for JACK's socket paths. */
    static std::string uniqueName();

    static bool isInstalled();

    static constexpr auto lockLimit = std::chrono::seconds (300);

private:
    const std::string name;
    const juce::File log;
    int lock = -1;
    std::unique_ptr<ChildProcess> process;
};
}   // namespace tarvo::test
