/*
 * Copies between the standard streams and a file in blocks of 64 KiB, calling poll() before a read
 * from or write to a stream so that a stalled pipe cannot hide a stop request. Both directions
 * report through a juce::Result, and a stop counts as a failure with its own message.
 */
#include "StandardStreams.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace
{
constexpr int pollIntervalMs = 100;

// Waits until fd is ready or stop is set; false when stopped.
bool waitFor (int fd, short events, const std::atomic<bool>& stop)
{
    while (! stop.load())
    {
        pollfd entry{ fd, events, 0 };
        // A timeout returns 0 and falls through to the loop's test of stop. A hang-up also counts
        // as ready, so the read or write that follows gets to see it.
        const auto ready = poll (&entry, 1, pollIntervalMs);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true;   // let the read or write report it
    }
    return false;
}

const juce::String interrupted ("interrupted");
}   // namespace

juce::Result StandardStreams::readInputInto (const juce::File& file, const std::atomic<bool>& stop)
{
    // FileOutputStream starts at the end of an existing file, so file should be new or empty, or
    // the input is appended to its contents.
    juce::FileOutputStream out (file);
    if (out.failedToOpen())
        return juce::Result::fail (file.getFullPathName() + ": cannot be written (" +
                                   out.getStatus().getErrorMessage() + ")");

    juce::HeapBlock<char> block (65536);
    for (;;)
    {
        if (! waitFor (STDIN_FILENO, POLLIN, stop))
            return juce::Result::fail (interrupted);

        const auto got = ::read (STDIN_FILENO, block.get(), 65536);
        // Zero bytes means end of input, the one exit from this loop that can lead to success.
        if (got == 0)
            break;
        if (got < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return juce::Result::fail (juce::String ("standard input: read error (") + juce::String (strerror (errno)) +
                                       ")");
        }
        if (! out.write (block.get(), (size_t) got))
            return juce::Result::fail (file.getFullPathName() + ": writing failed (disk full?)");
    }

    // Flushing before the status check lets an error in the last buffered bytes still be reported.
    out.flush();
    if (out.getStatus().failed())
        return juce::Result::fail (file.getFullPathName() + ": writing failed (disk full?)");
    return juce::Result::ok();
}

juce::Result StandardStreams::writeOutputFrom (const juce::File& file, const std::atomic<bool>& stop)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return juce::Result::fail (file.getFullPathName() + ": cannot be read back");

    juce::HeapBlock<char> block (65536);
    for (;;)
    {
        const auto got = in.read (block.get(), 65536);
        if (got <= 0)
            break;

        // write() may accept only part of a block: if 4096 of 65536 bytes go out, the next round
        // waits again and offers the other 61440.
        for (int done = 0; done < got;)
        {
            if (! waitFor (STDOUT_FILENO, POLLOUT, stop))
                return juce::Result::fail (interrupted);

            const auto written = ::write (STDOUT_FILENO, block.get() + done, (size_t) (got - done));
            if (written < 0)
            {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                // EPIPE gets here only if the process ignores or handles SIGPIPE; by default that
                // signal ends it first.
                return juce::Result::fail (errno == EPIPE ? juce::String ("standard output was closed")
                                                          : juce::String ("standard output: write error (") +
                                                                juce::String (strerror (errno)) + ")");
            }
            done += (int) written;
        }
    }
    return juce::Result::ok();
}

bool StandardStreams::inputIsTerminal() { return isatty (STDIN_FILENO) != 0; }
bool StandardStreams::outputIsTerminal() { return isatty (STDOUT_FILENO) != 0; }
