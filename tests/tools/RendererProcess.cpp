/*
 * Starts the renderer as a child process and collects its exit code and output for the tests.
 * start() prepares arguments, environment and an optional input pipe, forks, and returns a Running
 * that owns the process id, the pipe's write end and the two capture files. The child writes its
 * streams straight into those files, so a large output cannot block it on a full pipe. wait()
 * polls for the exit and then reads the files; the destructor kills and reaps a child not yet
 * waited for and deletes the files. run() is start() and wait() in one.
 */
#include "tools/RendererProcess.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace tarvo::test
{
RendererProcess::Outcome RendererProcess::run (const juce::StringArray& arguments, const juce::File& workingDirectory,
                                               const juce::File& scratchFolder, const Options& options)
{
    // The temporary Running lives to the end of this statement, so the Outcome is filled before
    // the files are deleted. The caller gets no handle to feed or close an input pipe; use start()
    // for that.
    return start (arguments, workingDirectory, scratchFolder, options)->wait (120000);
}

std::unique_ptr<RendererProcess::Running> RendererProcess::start (const juce::StringArray& arguments,
                                                                  const juce::File& workingDirectory,
                                                                  const juce::File& scratchFolder,
                                                                  const Options& options)
{
    auto running = std::unique_ptr<Running> (new Running());
    running->outFile = scratchFolder.getNonexistentChildFile ("stdout", ".txt");
    running->errFile = scratchFolder.getNonexistentChildFile ("stderr", ".txt");
    running->keepOut = options.keepStandardOutput;

    // Everything the child needs is prepared before fork(): after it, only async-signal-safe calls.
    const std::string executable = TARVO_RENDER_EXE;
    const std::string directory = workingDirectory.getFullPathName().toStdString();
    const std::string outPath = running->outFile.getFullPathName().toStdString();
    const std::string errPath = running->errFile.getFullPathName().toStdString();
    const std::string inPath =
        options.standardInput == juce::File() ? "/dev/null" : options.standardInput.getFullPathName().toStdString();
    std::vector<std::string> strings{ executable };
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());
    strings.insert (strings.end(), options.rawArguments.begin(), options.rawArguments.end());
    std::vector<char*> argv;
    // Pointers are taken once the vector is complete, because adding a string could move the
    // others and leave these dangling.
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    std::vector<std::string> environment;
    // The runner's own TMPDIR is dropped, so the child has one only when the options set it.
    for (auto** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp (*variable, "TMPDIR=", 7) != 0)
            environment.emplace_back (*variable);
    if (options.temporaryFolder != juce::File())
        environment.push_back ("TMPDIR=" + options.temporaryFolder.getFullPathName().toStdString());
    std::vector<char*> envp;
    for (auto& s : environment)
        envp.push_back (s.data());
    envp.push_back (nullptr);

    int pipeFds[2] = { -1, -1 };
    // Close-on-exec keeps the pipe's original descriptors out of the renderer. If it inherited the
    // write end, it would never see the end of its input. On failure pid stays -1 and wait()
    // reports exit code -1.
    if (options.standardInputPipe && pipe2 (pipeFds, O_CLOEXEC) != 0)
        return running;

    const auto pid = fork();
    if (pid == 0)
    {
        // Ignored signals and the signal mask both survive execve, so both are reset here.
        for (auto signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2 })
            ::signal (signal, SIG_DFL);
        sigset_t none;
        sigemptyset (&none);
        sigprocmask (SIG_SETMASK, &none, nullptr);

        const auto out = open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const auto err = open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const auto in = options.standardInputPipe ? pipeFds[0] : open (inPath.c_str(), O_RDONLY);
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be flushed twice.
        if (out < 0 || err < 0 || in < 0 || chdir (directory.c_str()) != 0)
            _exit (127);
        dup2 (in, STDIN_FILENO);
        dup2 (out, STDOUT_FILENO);
        dup2 (err, STDERR_FILENO);
        execve (argv[0], argv.data(), envp.data());
        _exit (127);
    }

    if (options.standardInputPipe)
    {
        close (pipeFds[0]);
        running->inputFd = pipeFds[1];
    }
    running->pid = pid;
    return running;
}

RendererProcess::Running::~Running()
{
    closeInput();
    if (pid > 0 && ! exited)
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
    if (! keepOut)
        outFile.deleteFile();
    errFile.deleteFile();
}

bool RendererProcess::Running::writeInput (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto written = ::write (inputFd, bytes, size);
        if (written <= 0)
            return false;
        // A pipe may accept fewer bytes than offered, so the loop goes on from the first unsent
        // one.
        bytes += written;
        size -= (size_t) written;
    }
    return true;
}

void RendererProcess::Running::closeInput()
{
    if (inputFd >= 0)
        close (inputFd);
    // The reset lets the destructor call this again without closing a descriptor number that has
    // since been reused.
    inputFd = -1;
}

void RendererProcess::Running::sendSignal (int signal)
{
    // Once the child is reaped its process id may belong to another process, so no signal is sent
    // then.
    if (pid > 0 && ! exited)
        kill (pid, signal);
}

RendererProcess::Outcome RendererProcess::Running::wait (int timeoutMs)
{
    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    int status = 0;
    while (pid > 0 && ! exited)
    {
        const auto result = waitpid (pid, &status, WNOHANG);
        if (result == pid)
        {
            exited = true;
            // A child ended by a signal keeps exit code -1. The code is available just in the call
            // that reaps the child; a later call skips the loop.
            if (WIFEXITED (status))
                outcome.exitCode = WEXITSTATUS (status);
            break;
        }
        if (result < 0 || std::chrono::steady_clock::now() > deadline)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            exited = true;
            outcome.err = "(killed by the test's watchdog) ";
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    outcome.out = outFile.loadFileAsString();
    // Appended, so the watchdog's note stays in front of what the child had written.
    outcome.err += errFile.loadFileAsString();
    if (keepOut)
        outcome.outFile = outFile;
    return outcome;
}
}   // namespace tarvo::test
