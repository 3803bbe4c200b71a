// tarvo-render: renders audio files through the plug-in's own processor, or, without arguments, runs
// a demo that needs no files.
#include "CommandLine.h"
#include "DemoRunner.h"
#include "FileRenderer.h"
#include "ProcessorHost.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <iostream>

namespace
{
std::atomic<bool> stopRequested{ false };

extern "C" void requestStop (int) { stopRequested.store (true); }

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;
constexpr int exitInterrupted = 130;
}   // namespace

int main (int argc, char* argv[])
{
    // The parameters post control refreshes to the message thread, as they do in a host.
    juce::ScopedJuceInitialiser_GUI juce;

    // A render in progress stops at the next chunk and removes its temporary file.
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const CommandLine commandLine (ProcessorHost::getTypeNames());
    RenderOptions options;
    if (const auto parsed = commandLine.parse (arguments, options); parsed.failed())
    {
        std::cerr << "tarvo-render: " << parsed.getErrorMessage() << " (see tarvo-render --help)" << std::endl;
        return exitUsage;
    }

    if (options.mode == RenderOptions::Mode::help)
    {
        std::cout << commandLine.getUsage();
        return 0;
    }

    const auto result = options.mode == RenderOptions::Mode::demo ? DemoRunner (options, stopRequested).run()
                                                                  : FileRenderer (options, stopRequested).run();
    if (result.failed())
    {
        std::cerr << "tarvo-render: " << result.getErrorMessage() << std::endl;
        return stopRequested.load() ? exitInterrupted : exitFailure;
    }

    return 0;
}
