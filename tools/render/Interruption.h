#pragma once

#include <atomic>

/** SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1 and SIGUSR2 (whose default would end the process with its
    temporary files left) ask the renderer to stop: the work in progress notices the flag
    within a chunk, removes its temporary files and the process exits with 128 + the signal's number.
    SIGPIPE is ignored, so that a closed standard output is a write error like any other. */
class Interruption
{
public:
    static void install();

    static const std::atomic<bool>& flag() noexcept;
    /** The first signal received, or 0. */
    static int signalNumber() noexcept;
    static int exitCode() noexcept { return 128 + signalNumber(); }
};
