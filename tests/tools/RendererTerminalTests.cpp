// On a terminal the progress bar shares its line with nothing: the summaries are printed on lines of their
// own, and after the last one the bar is not drawn again.
#if defined(TARVO_RENDER_EXE)

#include "tools/RendererFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarvo::test;

namespace
{
/** Runs the renderer on a pseudo-terminal (its stdout and stderr), in folder; what the terminal received. */
std::string runOnTerminal (const juce::StringArray& arguments, const juce::File& folder, int& exitCode)
{
    std::vector<std::string> strings{ TARVO_RENDER_EXE };
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);
    const auto directory = folder.getFullPathName().toStdString();

    winsize size{};
    size.ws_col = 400;   // wide enough that no line wraps
    size.ws_row = 50;
    int master = -1;
    const auto pid = forkpty (&master, nullptr, nullptr, &size);
    if (pid == 0)
    {
        for (auto signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2 })
            ::signal (signal, SIG_DFL);
        if (chdir (directory.c_str()) == 0)
            execv (argv[0], argv.data());
        _exit (127);
    }

    // Everything it writes, until the terminal closes; a child still running at the deadline is killed.
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            kill (pid, SIGKILL);
            break;
        }
        pollfd entry{ master, POLLIN, 0 };
        if (poll (&entry, 1, (int) left.count()) <= 0)
            continue;
        char buffer[4096];
        const auto got = read (master, buffer, sizeof (buffer));
        if (got <= 0)
            break;   // EIO once the child has closed the terminal
        received.append (buffer, (size_t) got);
    }
    close (master);
    int status = 0;
    waitpid (pid, &status, 0);
    exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return received;
}

/** The lines a terminal shows for what it received: a carriage return goes back to the line's start and
    what follows overwrites it. */
juce::StringArray screenLines (const std::string& received)
{
    juce::StringArray lines;
    std::string line;
    size_t cursor = 0;
    for (const auto c : received)
    {
        if (c == '\r')
            cursor = 0;
        else if (c == '\n')
        {
            lines.add (juce::String (line).trimEnd());
            line.clear();
            cursor = 0;
        }
        else
        {
            if (cursor < line.size())
                line[cursor] = c;
            else
                line.push_back (c);
            ++cursor;
        }
    }
    if (! juce::String (line).trim().isEmpty())
        lines.add (juce::String (line).trimEnd());
    return lines;
}

TEST (RendererTerminal, SummariesOnTheirOwnLinesAndNoBarAfterTheLast)
{
    for (const auto files : { 1, 3 })
    {
        SCOPED_TRACE (files);
        RendererFolder folder;
        juce::StringArray arguments{ "--progress", "-j", "1", "-a", "1", "-t", "TarvoX" };
        for (int i = 0; i < files; ++i)
        {
            const auto name = "take" + juce::String (i) + ".wav";
            writeAudio (folder.work.getChildFile (name), makeSignal (2, 48000 * 2, 48000.0), 48000.0, 16);
            arguments.add (name);
        }

        int exitCode = -1;
        const auto received = runOnTerminal (arguments, folder.work, exitCode);
        ASSERT_EQ (exitCode, 0) << received;
        ASSERT_NE (received.find ("] 100%"), std::string::npos) << "the bar was drawn: " << received;

        const auto lines = screenLines (received);
        ASSERT_EQ (lines.size(), files) << lines.joinIntoString ("|");
        for (int i = 0; i < files; ++i)
            EXPECT_TRUE (
                lines[i].startsWith ("take" + juce::String (i) + ".wav -> take" + juce::String (i) + "-tarvo.wav: "))
                << lines[i];
        for (const auto& line : lines)
            EXPECT_FALSE (line.contains ("[#") || line.contains ("-]") || line.contains ("%  ")) << line;

        // Nothing but the line ends after the last summary.
        const auto last = received.rfind ("real time");
        ASSERT_NE (last, std::string::npos);
        EXPECT_EQ (juce::String (received.substr (last + 9)).trim(), "") << received.substr (last);
    }
}
}   // namespace

#endif
