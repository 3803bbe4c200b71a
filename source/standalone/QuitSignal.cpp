/*
 * Carries a quit signal from the handler to the message loop through a pipe. The constructor opens
 * the pipe, watches its read end and only then installs the handlers; drain() makes the call.
 * writeFd is shared by the whole process, so only one instance may exist at a time.
 */
#include "QuitSignal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// The write end, read by the handler: a plain int written before the handlers are installed.
volatile sig_atomic_t writeFd = -1;

constexpr int quitSignals[] = { SIGTERM, SIGINT };

extern "C" void onQuitSignal (int signalNumber)
{
    // The handler can interrupt code about to check errno, which write() may change.
    const auto savedErrno = errno;
    const auto byte = static_cast<char> (signalNumber);
    if (writeFd >= 0) [[maybe_unused]]
        auto written = write (writeFd, &byte, 1);
    errno = savedErrno;
}
}   // namespace

QuitSignal::QuitSignal (std::function<void()> onSignal) : callback (std::move (onSignal))
{
    // Non-blocking, so that drain() stops at an empty pipe and the handler cannot hang on a full
    // one.
    if (pipe2 (pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }

    writeFd = pipeFds[1];
    juce::LinuxEventLoop::registerFdCallback (pipeFds[0], [this] (int fd) { drain (fd); });

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = static_cast<int> (SA_RESTART | SA_RESETHAND);
    for (auto signalNumber : quitSignals)
        sigaction (signalNumber, &action, nullptr);
}

QuitSignal::~QuitSignal()
{
    if (pipeFds[0] < 0)
        return;

    // Handlers go before the pipe, or a late signal could write to a closed descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset (&action.sa_mask);
    for (auto signalNumber : quitSignals)
        sigaction (signalNumber, &action, nullptr);

    writeFd = -1;
    juce::LinuxEventLoop::unregisterFdCallback (pipeFds[0]);
    close (pipeFds[0]);
    close (pipeFds[1]);
}

void QuitSignal::drain (int fd)
{
    char bytes[16];
    bool received = false;
    // Several waiting bytes lead to one call.
    while (read (fd, bytes, sizeof (bytes)) > 0)
        received = true;

    if (received && callback)
        callback();
}
