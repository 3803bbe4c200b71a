#include "tools/RendererProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace tarvo::test
{
RendererProcess::Outcome RendererProcess::run (const juce::StringArray& arguments, const juce::File& workingDirectory,
                                               const juce::File& scratchFolder)
{
    const auto outFile = scratchFolder.getNonexistentChildFile ("stdout", ".txt");
    const auto errFile = scratchFolder.getNonexistentChildFile ("stderr", ".txt");

    // Everything the child needs is prepared before fork(): after it, only async-signal-safe calls.
    const std::string executable = TARVO_RENDER_EXE;
    const std::string directory = workingDirectory.getFullPathName().toStdString();
    const std::string outPath = outFile.getFullPathName().toStdString();
    const std::string errPath = errFile.getFullPathName().toStdString();
    std::vector<std::string> strings{ executable };
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    const auto pid = fork();
    if (pid == 0)
    {
        const auto out = open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const auto err = open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const auto in = open ("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir (directory.c_str()) != 0)
            _exit (127);
        dup2 (in, STDIN_FILENO);
        dup2 (out, STDOUT_FILENO);
        dup2 (err, STDERR_FILENO);
        execv (argv[0], argv.data());
        _exit (127);
    }

    Outcome outcome;
    int status = 0;
    if (pid > 0 && waitpid (pid, &status, 0) == pid && WIFEXITED (status))
        outcome.exitCode = WEXITSTATUS (status);

    outcome.out = outFile.loadFileAsString();
    outcome.err = errFile.loadFileAsString();
    outFile.deleteFile();
    errFile.deleteFile();
    return outcome;
}
}   // namespace tarvo::test
