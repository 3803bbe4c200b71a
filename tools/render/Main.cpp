// tarvo-render: renders audio files through the plug-in's own processor, or, without arguments, runs
// a demo that needs no files.
#include "CommandLine.h"
#include "DemoRunner.h"
#include "FileRenderer.h"
#include "Interruption.h"
#include "ProcessorHost.h"
#include "RawPath.h"
#include "TemporaryFiles.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <future>
#include <iostream>
#include <unistd.h>

namespace
{
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

// After a signal the work normally unwinds within a chunk; should it be stuck in a system call, the
// process still ends within a second.
constexpr auto graceAfterSignal = std::chrono::milliseconds (700);

void reportInterruption()
{
    const auto number = Interruption::signalNumber();
    std::cerr << "tarvo-render: interrupted by " << (sigabbrev_np (number) != nullptr ? "SIG" : "signal ")
              << (sigabbrev_np (number) != nullptr ? sigabbrev_np (number) : std::to_string (number).c_str())
              << "; no partial output left" << std::endl;
}
}   // namespace

int main (int argc, char* argv[])
{
    // The parameters post control refreshes to the message thread, as they do in a host.
    juce::ScopedJuceInitialiser_GUI juce;
    Interruption::install();

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (RawPath::fromBytes (argv[i]));   // file names need not be UTF-8

    const CommandLine commandLine (ProcessorHost::getTypeNames());
    RenderOptions options;
    if (const auto parsed = commandLine.parse (arguments, options); parsed.failed())
    {
        std::cerr << "tarvo-render: " << RawPath::forDisplay (parsed.getErrorMessage()) << " (see tarvo-render --help)"
                  << std::endl;
        return exitUsage;
    }

    if (options.mode == RenderOptions::Mode::help)
    {
        std::cout << commandLine.getUsage();
        return 0;
    }

    // The work runs on its own thread; this one watches for signals.
    auto work = std::async (std::launch::async,
                            [&options]
                            {
                                return options.mode == RenderOptions::Mode::demo
                                           ? DemoRunner (options, Interruption::flag()).run()
                                           : FileRenderer (options, Interruption::flag()).run();
                            });

    while (work.wait_for (std::chrono::milliseconds (50)) != std::future_status::ready)
        if (Interruption::flag().load())
        {
            if (work.wait_for (graceAfterSignal) == std::future_status::ready)
                break;
            TemporaryFiles::deleteAll();
            reportInterruption();
            _exit (Interruption::exitCode());
        }

    const auto result = work.get();
    if (Interruption::flag().load())
    {
        TemporaryFiles::deleteAll();
        reportInterruption();
        return Interruption::exitCode();
    }

    if (result.failed())
    {
        std::cerr << "tarvo-render: " << RawPath::forDisplay (result.getErrorMessage()) << std::endl;
        return exitFailure;
    }

    return 0;
}
