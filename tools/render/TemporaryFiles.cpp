/*
 * Keeps a process-wide set of full path names behind one mutex, so that files registered by
 * different threads can be deleted together. remove() only forgets a path; deleteAll() deletes the
 * files.
 */
#include "TemporaryFiles.h"

#include <cstdlib>
#include <mutex>
#include <set>

namespace
{
std::mutex& lock()
{
    // Built on first use, so it is ready even for a call made during static initialisation.
    static std::mutex mutex;
    return mutex;
}

std::set<juce::String>& files()
{
    static std::set<juce::String> registered;
    return registered;
}
}   // namespace

void TemporaryFiles::add (const juce::File& file)
{
    const std::scoped_lock guard (lock());
    files().insert (file.getFullPathName());
}

void TemporaryFiles::remove (const juce::File& file)
{
    const std::scoped_lock guard (lock());
    files().erase (file.getFullPathName());
}

void TemporaryFiles::deleteAll()
{
    const std::scoped_lock guard (lock());
    for (const auto& path : files())
        juce::File (path).deleteFile();
    files().clear();
}

juce::File TemporaryFiles::folder()
{
    // A relative TMPDIR is ignored, as juce::File expects absolute paths.
    if (const auto* tmp = std::getenv ("TMPDIR"); tmp != nullptr && juce::File::isAbsolutePath (tmp))
        if (const juce::File folder (tmp); folder.isDirectory())
            return folder;
    return juce::File ("/tmp");
}
