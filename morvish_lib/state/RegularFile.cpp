/*
 * Reads whole files up to a size limit and decides whether a name may be overwritten. Reading
 * checks the name, opens it, then sizes its buffer from a second check on the open descriptor,
 * which closes itself on every return. The replace test only inspects the name and leaves the disk
 * unchanged.
 */
#include "state/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace morvish
{
namespace
{
bool isRegularAndSmall (const struct stat& info, juce::int64 maxBytes)
{
    return S_ISREG (info.st_mode) && (juce::int64) info.st_size <= maxBytes;
}

void noteOnce (const juce::File& file)
{
    static std::mutex mutex;
    static std::set<juce::String> noted;

    const std::lock_guard<std::mutex> lock (mutex);
    if (noted.insert (file.getFullPathName()).second)
        juce::Logger::writeToLog ("Morvish: " + file.getFullPathName() +
                                  " is not a regular file; it is left as it is and not written.");
}

class Descriptor
{
public:
    explicit Descriptor (int d) : fd (d) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    // A copy would close the same descriptor twice, perhaps after its number had been reused.
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    const int fd;
};
}   // namespace

std::optional<juce::MemoryBlock> RegularFile::read (const juce::File& file, juce::int64 maxBytes)
{
    const auto path = file.getFullPathName();
    struct stat before;
    if (::stat (path.toRawUTF8(), &before) != 0 || ! isRegularAndSmall (before, maxBytes))
        return std::nullopt;

    // Opening a FIFO for reading waits for a writer; without blocking it returns at once, and the check on
    // the open descriptor catches a name swapped in between.
    const Descriptor in (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat after;
    if (in.fd < 0 || ::fstat (in.fd, &after) != 0 || ! isRegularAndSmall (after, maxBytes))
        return std::nullopt;

    // The spare byte leaves room for the read that reports the end: a 10-byte file gets 11 bytes,
    // reads 10, then 0, without growing.
    juce::MemoryBlock data ((size_t) after.st_size + 1);
    size_t numRead = 0;
    for (;;)
    {
        const auto n = ::read (in.fd, static_cast<char*> (data.getData()) + numRead, data.getSize() - numRead);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;

        numRead += (size_t) n;
        // Grown while we read: more than maxBytes is refused, not cut.
        if ((juce::int64) numRead > maxBytes)
            return std::nullopt;
        // numRead is at most maxBytes here, so the buffer really grows; a read of zero bytes would
        // look like the end. With maxBytes 100, 61 bytes become 101, enough to notice one too
        // many.
        if (numRead == data.getSize())
            data.setSize (juce::jmin ((size_t) maxBytes + 1, data.getSize() * 2));
    }

    data.setSize (numRead);
    return data;
}

bool RegularFile::mayReplace (const juce::File& file)
{
    struct stat info;
    // lstat sees a link itself, where read follows it. Failures other than a missing name give
    // false without a note.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;

    if (S_ISREG (info.st_mode))
        return true;

    noteOnce (file);
    return false;
}

}   // namespace morvish
