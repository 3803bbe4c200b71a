#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Everything one run of the renderer was asked to do, as read from its command line. */
struct RenderOptions
{
    enum class Mode
    {
        demo,
        render,
        help
    };

    enum class Progress
    {
        automatic,   // on a terminal, once a render takes noticeable time
        always,
        never
    };

    Mode mode = Mode::demo;

    juce::Array<juce::File> inputs;        // juce::File() stands for standard input ("-")
    juce::File outputFile;                 // only with a single input
    bool outputToStandardOutput = false;   // "-o -"
    juce::File outputFolder;               // render: next to each input when unset; demo: "tarvo-demo" when unset
    juce::String outputFormat{ "wav" };
    int bitDepth = 24;

    // Unset means the plug-in's own default for a render and a moderate drive for the demo.
    std::optional<float> amount;
    int type = 1;   // 1-based, as the Type parameter counts
    bool bypass = false;
    int blockSize = 512;
    bool tail = false;              // append the ring-out after the input's end
    bool noOverwrite = false;       // refuse outputs that exist instead of replacing them
    bool replaceReadOnly = false;   // replace outputs that nobody may write (refused otherwise)
    int jobs = 0;                   // files rendered at once; 0: one per core

    Progress progress = Progress::automatic;
    double demoSeconds = 6.0;

    static constexpr float demoAmount = 0.5f;   // +6 dB of drive
    static constexpr int maxBlockSize = 65536;
    static constexpr int maxJobs = 256;
    static constexpr double tailThreshold = 1.0e-6;   // -120 dBFS
    static constexpr double maxTailSeconds = 30.0;
    static constexpr double minDemoSeconds = 0.1;
    static constexpr double maxDemoSeconds = 60.0;
};
