/*
 * Starts a program by fork and execve, sends its output to a log and keeps track of it until it is
 * reaped. The state shared by the methods is pid and reaped: hasExited is the one place that sets
 * reaped, waitForExit polls it, and the destructor reads the flag to decide whether there is still
 * a process to kill.
 */
#include "host/ChildProcess.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvo::test
{
ChildProcess::ChildProcess (const std::vector<std::string>& arguments, const std::vector<std::string>& overrides,
                            const juce::File& logFile)
{
    // Everything the child needs is prepared before fork(): after it, only async-signal-safe calls.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        // The '=' is kept in the name, so an override "PATH=/x" replaces PATH but leaves a
        // variable such as PATH_INFO alone.
        const auto name = text.substr (0, text.find ('=') + 1);
        bool overridden = false;
        for (const auto& value : overrides)
            overridden = overridden || value.rfind (name, 0) == 0;
        if (! overridden)
            environment.push_back (text);
    }
    environment.insert (environment.end(), overrides.begin(), overrides.end());

    std::vector<std::string> argumentCopies (arguments);
    // A name that is not found becomes an empty string; execve then fails and the child exits with
    // 127.
    if (! argumentCopies.empty() && argumentCopies[0].find ('/') == std::string::npos)
        argumentCopies[0] = findOnPath (argumentCopies[0]);

    // These arrays point into the strings above, so argumentCopies and environment must not change
    // from here on. execve needs the closing null in both.
    std::vector<char*> argv, envp;
    for (auto& text : argumentCopies)
        argv.push_back (text.data());
    argv.push_back (nullptr);
    for (auto& text : environment)
        envp.push_back (text.data());
    envp.push_back (nullptr);
    const std::string logPath = logFile.getFullPathName().toStdString();

    pid = fork();
    if (pid == 0)
    {
        const auto log = open (logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const auto in = open ("/dev/null", O_RDONLY);
        if (log < 0 || in < 0 || argv[0] == nullptr)
            _exit (127);
        dup2 (in, STDIN_FILENO);
        dup2 (log, STDOUT_FILENO);
        dup2 (log, STDERR_FILENO);
        // An ignored SIGPIPE would be inherited across exec: the program runs as started from a shell.
        signal (SIGPIPE, SIG_DFL);
        execve (argv[0], argv.data(), envp.data());
        _exit (127);
    }
}

ChildProcess::~ChildProcess()
{
    if (pid > 0 && ! reaped)
    {
        // SIGKILL cannot be caught, so the blocking wait ends. A pid already reaped is skipped,
        // since the system may have given it to another process.
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
}

bool ChildProcess::waitForExit (std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline && ! hasExited())
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    return reaped;
}

bool ChildProcess::hasExited()
{
    // WNOHANG returns 0 while the child runs. Once reaped, waitpid is not called again and status
    // keeps its value.
    if (! reaped && pid > 0 && waitpid (pid, &status, WNOHANG) == pid)
        reaped = true;
    // After a failed fork pid is -1, which counts as exited, so waiting loops stop at once.
    return reaped || pid <= 0;
}

std::string ChildProcess::findOnPath (const std::string& name)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    for (const auto& folder : juce::StringArray::fromTokens (path, ":", ""))
    {
        const auto candidate = juce::File (folder).getChildFile (juce::String (name));
        if (folder.isNotEmpty() && candidate.existsAsFile() && candidate.hasReadAccess() &&
            access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName().toStdString();
    }
    return {};
}
}   // namespace tarvo::test
