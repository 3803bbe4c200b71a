/*
 * Puts FIFOs, symbolic links and folders where a regular file is expected, and describes what
 * stands at a path as text. A test can make a hazard, run the code under test and compare two
 * descriptions to see whether the entry was changed.
 */
#include "support/FolderHazard.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::test
{
bool FolderHazard::make (const juce::File& file) const
{
    const auto path = file.getFullPathName();
    const auto beside = file.getSiblingFile (file.getFileName() + "-target");
    switch (kind)
    {
        case Kind::fifo:
            return ::mkfifo (path.toRawUTF8(), 0660) == 0;
        case Kind::loopingLink:
            // The bare file name resolves relative to the link's own folder, so the link leads
            // back to itself.
            return ::symlink (file.getFileName().toRawUTF8(), path.toRawUTF8()) == 0;
        case Kind::danglingLink:
            // Nothing is created at the target, so the link dangles as long as no "-target" entry
            // exists there.
            return ::symlink (beside.getFullPathName().toRawUTF8(), path.toRawUTF8()) == 0;
        case Kind::linkToFolder:
            return beside.createDirectory() && ::symlink (beside.getFullPathName().toRawUTF8(), path.toRawUTF8()) == 0;
        case Kind::emptyFolder:
            // This also succeeds on a folder that already exists, whatever it holds.
            return file.createDirectory().wasOk();
    }
    return false;
}

std::string FolderHazard::describe (const juce::File& file)
{
    struct stat info;
    const auto path = file.getFullPathName();
    // lstat does not follow links, so a dangling or looping link is reported as a link, not as
    // missing.
    if (::lstat (path.toRawUTF8(), &info) != 0)
        return "missing";
    if (S_ISFIFO (info.st_mode))
        return "fifo";
    if (S_ISDIR (info.st_mode))
        return "folder with " + std::to_string (file.getNumberOfChildFiles (juce::File::findFilesAndDirectories));
    if (S_ISREG (info.st_mode))
        return "file of " + std::to_string ((long long) info.st_size) + " bytes";
    if (S_ISLNK (info.st_mode))
    {
        char target[4096];
        const auto n = ::readlink (path.toRawUTF8(), target, sizeof (target) - 1);
        // readlink writes no terminating zero, so the string is built from the returned length; a
        // failure gives an empty target.
        return "link to " + std::string (target, n > 0 ? (size_t) n : 0);
    }
    return "other";
}

std::vector<FolderHazard> FolderHazard::all()
{
    return { { Kind::fifo, "a FIFO" },
             { Kind::loopingLink, "a link to itself" },
             { Kind::danglingLink, "a dangling link" },
             { Kind::linkToFolder, "a link to a folder" },
             { Kind::emptyFolder, "an empty folder" } };
}

}   // namespace tarvo::test
