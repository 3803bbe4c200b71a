// Every signal that ends a render removes its temporary files and exits with 128 + the signal's number,
// whether the renderer is computing or waiting on a pipe.
#if defined(TARVO_RENDER_EXE)

#include "tools/RendererFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace tarvo::test;

namespace
{
constexpr int startDeadlineMs = 30000;   // for the child to reach the state the signal must interrupt
constexpr int exitWatchdogMs = 10000;

struct SignalCase
{
    const char* name;
    int signal;
    bool whileWaitingOnAPipe;   // else while rendering a long file
};

void PrintTo (const SignalCase& c, std::ostream* os) { *os << c.name; }

class RendererSignals : public ::testing::TestWithParam<SignalCase>
{
};

bool holdsHiddenFile (const juce::File& folder)
{
    for (const auto& name : listAll (folder))
        if (name.startsWith ("."))
            return true;
    return false;
}

/** Polls for the condition until the deadline; false if it never held. */
template <typename Condition>
bool waitUntil (Condition condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

TEST_P (RendererSignals, RemoveTheTemporaryFilesAndExitWith128PlusTheSignal)
{
    const auto& c = GetParam();
    RendererFolder folder;
    RendererProcess::Options options;
    options.temporaryFolder = folder.tmp;
    juce::StringArray arguments{ "-o", "out.wav", "-a", "1", "-t", "TarvoX" };

    if (c.whileWaitingOnAPipe)
    {
        options.standardInputPipe = true;
        arguments.insert (0, "-");
    }
    else
    {
        // Long enough that it cannot finish before the signal arrives.
        writeAudio (folder.work.getChildFile ("long.wav"), makeSignal (1, 48000 * 60, 48000.0), 48000.0, 16);
        arguments.insert (0, "long.wav");
    }
    const auto before = listAll (folder.work);

    auto child = RendererProcess::start (arguments, folder.work, folder.scratch, options);
    if (c.whileWaitingOnAPipe)
    {
        // A header and a few frames, then nothing: the renderer waits for the rest.
        juce::AudioBuffer<float> start (2, 100);
        start.clear();
        WavBytes wav;
        wav.channels = 2;
        wav.riffSize = wav.dataSize = 0x7ffff000u;
        const auto bytes = wav.build (start);
        ASSERT_TRUE (child->writeInput (bytes.getData(), bytes.getSize()));
        ASSERT_TRUE (waitUntil ([&] { return holdsHiddenFile (folder.tmp); }, startDeadlineMs))
            << child->readErrorSoFar();
    }
    else
    {
        ASSERT_TRUE (waitUntil ([&] { return holdsHiddenFile (folder.work); }, startDeadlineMs))
            << child->readErrorSoFar();
    }

    child->sendSignal (c.signal);
    const auto outcome = child->wait (exitWatchdogMs);

    EXPECT_EQ (outcome.exitCode, 128 + c.signal) << outcome.err;
    EXPECT_TRUE (outcome.err.startsWith (juce::String ("tarvo-render: interrupted by SIG") + sigabbrev_np (c.signal)))
        << outcome.err;
    EXPECT_EQ (listAll (folder.work).joinIntoString (" "), before.joinIntoString (" "));
    EXPECT_TRUE (listAll (folder.tmp).isEmpty()) << listAll (folder.tmp).joinIntoString (" ");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, RendererSignals, ::testing::Values (
    SignalCase { "IntWhileRendering",  SIGINT,  false },
    SignalCase { "TermWhileRendering", SIGTERM, false },
    SignalCase { "HupWhileRendering",  SIGHUP,  false },
    SignalCase { "QuitWhileRendering", SIGQUIT, false },
    SignalCase { "IntOnAPipe",         SIGINT,  true },
    SignalCase { "TermOnAPipe",        SIGTERM, true },
    SignalCase { "HupOnAPipe",         SIGHUP,  true },
    SignalCase { "QuitOnAPipe",        SIGQUIT, true },
    SignalCase { "Usr1WhileRendering", SIGUSR1, false },
    SignalCase { "Usr2WhileRendering", SIGUSR2, false },
    SignalCase { "Usr1OnAPipe",        SIGUSR1, true },
    SignalCase { "Usr2OnAPipe",        SIGUSR2, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
// clang-format on
// A closed standard output is reported as a write error: SIGPIPE itself, even sent from outside, changes
// nothing and leaves nothing behind.
TEST (RendererSignals, PipeSignalIsIgnored)
{
    RendererFolder folder;
    RendererProcess::Options options;
    options.temporaryFolder = folder.tmp;
    writeAudio (folder.work.getChildFile ("long.wav"), makeSignal (1, 48000 * 20, 48000.0), 48000.0, 16);
    auto child = RendererProcess::start ({ "long.wav", "-o", "out.wav", "-a", "1", "-t", "TarvoX" }, folder.work,
                                         folder.scratch, options);
    ASSERT_TRUE (waitUntil ([&] { return holdsHiddenFile (folder.work); }, startDeadlineMs)) << child->readErrorSoFar();
    child->sendSignal (SIGPIPE);
    const auto outcome = child->wait (120000);
    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ (listAll (folder.work), juce::StringArray ({ "long.wav", "out.wav" }));
    EXPECT_TRUE (listAll (folder.tmp).isEmpty());
}
}   // namespace

#endif
