#pragma once

#include "InputFile.h"
#include "RenderOptions.h"

#include <atomic>

/** Renders the input files of a command line, each to its own output. Every input is opened and every
    output name checked before the first render, so a bad argument anywhere leaves no file behind. */
class FileRenderer
{
public:
    FileRenderer (const RenderOptions& options, const std::atomic<bool>& stopRequested);

    /** Prints one summary line per file to stdout; returns the first failure. */
    juce::Result run();

    /** The output a given input is written to when no --output names it. */
    static juce::File defaultOutputFor (const juce::File& input, const juce::File& folder, const juce::String& format);

    /** True when both name the same file, also through "..", symbolic or hard links. */
    static bool refersToSameFile (const juce::File& a, const juce::File& b);

private:
    juce::Result render (InputFile& input, const juce::File& output);

    const RenderOptions& options;
    const std::atomic<bool>& stopRequested;
};
