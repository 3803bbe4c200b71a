#pragma once

#include "FuzzTarget.h"

#include <juce_core/juce_core.h>

#include <unistd.h>

namespace tarvo::fuzz
{
/** The file a reader target writes each input to: one per process (libFuzzer may run several jobs), in
    memory when the machine has /dev/shm, removed with its folder at exit. */
inline const juce::File& inputFile (const char* name)
{
    struct Folder
    {
        Folder()
        {
            const juce::File shm ("/dev/shm");
            const auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
            folder = base.getChildFile ("tarvo-fuzz-" + juce::String ((int) getpid()));
            folder.createDirectory();
        }
        ~Folder() { folder.deleteRecursively(); }
        juce::File folder;
    };

    static Folder folder;
    static const juce::File file = folder.folder.getChildFile (name);
    return file;
}

/** Replaces the file's contents with the bytes. */
inline void write (const juce::File& file, const std::uint8_t* data, std::size_t size)
{
    juce::FileOutputStream out (file);
    check (out.openedOk());
    out.setPosition (0);
    out.truncate();
    out.write (data, size);
}
}   // namespace tarvo::fuzz
