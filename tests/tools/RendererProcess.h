#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

namespace tarvo::test
{
/** How the renderer's child process is started. */
struct RendererProcessOptions
{
    juce::File standardInput;                // /dev/null when unset
    bool standardInputPipe = false;          // a pipe the test writes to (see Running::writeInput)
    juce::File temporaryFolder;              // the child's TMPDIR, when set
    bool keepStandardOutput = false;         // leave stdout in Outcome::outFile for binary output
    std::vector<std::string> rawArguments;   // passed as these bytes, after the others (names need not be UTF-8)
};

/** Runs the built tarvo-render executable with its output streams captured apart. The child starts with
    the default disposition of every signal the renderer handles, whatever the test runner set. */
class RendererProcess
{
public:
    struct Outcome
    {
        int exitCode = -1;   // -1 when it did not exit normally
        juce::String out;
        juce::String err;
        juce::File outFile;   // stdout as written, kept when keepStandardOutput is set
    };

    using Options = RendererProcessOptions;

    /** A child that is still running. Destroying it kills the child if it has not exited. */
    class Running
    {
    public:
        ~Running();

        bool writeInput (const void* data, size_t size);
        void closeInput();
        void sendSignal (int signal);
        /** Waits for the exit up to timeoutMs (a watchdog: a child still running then is killed). */
        Outcome wait (int timeoutMs);
        juce::String readErrorSoFar() const { return errFile.loadFileAsString(); }

    private:
        friend class RendererProcess;
        int pid = -1;
        int inputFd = -1;
        bool exited = false;
        bool keepOut = false;
        juce::File outFile, errFile;
    };

    /** Runs it in workingDirectory; its streams go through files in scratchFolder, which must exist. */
    static Outcome run (const juce::StringArray& arguments, const juce::File& workingDirectory,
                        const juce::File& scratchFolder, const Options& options = {});

    static std::unique_ptr<Running> start (const juce::StringArray& arguments, const juce::File& workingDirectory,
                                           const juce::File& scratchFolder, const Options& options = {});
};
}   // namespace tarvo::test
