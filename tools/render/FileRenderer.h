#pragma once

#include "InputFile.h"
#include "LevelMeter.h"
#include "ProcessorHost.h"
#include "RenderOptions.h"

#include <atomic>
#include <memory>
#include <vector>

class OutputFile;

/** Renders the input files of a command line, each to its own output, several at once on a bounded pool of
    threads, each file with its own processor. Every input is opened and every output name checked before
    the first render, so a bad argument anywhere leaves no file behind. The outputs do not depend on how
    many files are rendered at once. */
class FileRenderer
{
public:
    FileRenderer (const RenderOptions& options, const std::atomic<bool>& stopRequested);
    ~FileRenderer();

    /** Prints one summary line per file, in the order of the inputs, to stdout (stderr when the audio goes to
        stdout); returns the failure of the first input that failed. */
    juce::Result run();

    /** The output a given input is written to when no --output names it. */
    static juce::File defaultOutputFor (const juce::File& input, const juce::File& folder, const juce::String& format);

    /** "12.3x": duration of the audio over the time it took to compute, to two significant digits or more. */
    static juce::String formatSpeed (double audioSeconds, double computeSeconds);

    struct Job;

private:
    juce::Result prepareInputs();
    juce::Result checkOutputs() const;
    void renderAll();
    /** What one render measured on its way. */
    struct Stream
    {
        LevelMeter inputLevels, outputLevels;
        juce::int64 frames = 0, tailFrames = 0;
        double computeSeconds = 0.0;
        bool interrupted = false;
    };

    void render (Job& job);
    juce::Result renderThrough (Job& job, ProcessorHost& host, Stream& stream);
    /** The input through the processor into out, chunk by chunk (buffer's size). */
    juce::Result renderInput (Job& job, ProcessorHost& host, OutputFile& out, juce::AudioBuffer<float>& buffer,
                              Stream& stream) const;
    /** Silence through the processor after the input, for as long as its response lasts. */
    juce::Result renderRingOut (ProcessorHost& host, OutputFile& out, juce::AudioBuffer<float>& buffer,
                                Stream& stream) const;
    juce::Result interrupted (const OutputFile& out, Stream& stream) const;
    juce::String describe (const Job& job, const ProcessorHost& host, const Stream& stream) const;
    void showProgress (class ProgressBar& progress) const;
    juce::Result readStandardInput();

    const RenderOptions& options;
    const std::atomic<bool>& stopRequested;
    std::vector<std::unique_ptr<Job>> jobs;
    std::unique_ptr<juce::TemporaryFile> spooledInput;
    std::atomic<bool> abandon{ false };   // a file failed: start no other
};
