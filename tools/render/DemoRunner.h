#pragma once

#include "RenderOptions.h"

#include <atomic>

/** The built-in demo: synthesises a dry signal, renders it through all eight Types, writes the dry
    signal and the eight results as WAV files, prints a table per Type and draws the transfer curves and
    harmonic spectra as PNG files, all into one folder. */
class DemoRunner
{
public:
    DemoRunner (const RenderOptions& options, const std::atomic<bool>& stopRequested);

    juce::Result run();

    /** The folder used when none is given: "tarvo-demo" in the working directory. */
    static juce::File defaultFolder();
    /** "1-clean.wav", "3-tube-2.wav", ...: the file of Type number type. */
    static juce::String fileNameFor (int type, const juce::String& typeName);

    static constexpr double sampleRate = 48000.0;
    static constexpr double toneHz = 1000.0;

private:
    const RenderOptions& options;
    const std::atomic<bool>& stopRequested;
};
