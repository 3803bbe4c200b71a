/*
 * Turns stop signals into a flag that running work can poll, and keeps the number of the first one
 * for the exit code.
 */
#include "Interruption.h"

#include <csignal>
#include <initializer_list>

namespace
{
std::atomic<bool> stopRequested{ false };
std::atomic<int> firstSignal{ 0 };

extern "C" void requestStop (int signal)
{
    int none = 0;
    // Stored before the flag, so whoever sees the flag finds a number; exchanging only from 0
    // keeps later signals out.
    firstSignal.compare_exchange_strong (none, signal);
    stopRequested.store (true);
}
}   // namespace

void Interruption::install()
{
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset (&action.sa_mask);
    action.sa_flags = 0;   // no SA_RESTART: a blocking call returns with EINTR
    for (auto signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2 })
        sigaction (signal, &action, nullptr);

    std::signal (SIGPIPE, SIG_IGN);
}

const std::atomic<bool>& Interruption::flag() noexcept { return stopRequested; }

int Interruption::signalNumber() noexcept { return firstSignal.load(); }
