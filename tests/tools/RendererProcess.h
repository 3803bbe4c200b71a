#pragma once

#include <juce_core/juce_core.h>

namespace tarvo::test
{
/** Runs the built tarvo-render executable with its output streams captured apart. */
class RendererProcess
{
public:
    struct Outcome
    {
        int exitCode = -1;   // -1 when it did not exit normally
        juce::String out;
        juce::String err;
    };

    /** Runs it in workingDirectory; its streams go through files in scratchFolder, which must exist. */
    static Outcome run (const juce::StringArray& arguments, const juce::File& workingDirectory,
                        const juce::File& scratchFolder);
};
}   // namespace tarvo::test
