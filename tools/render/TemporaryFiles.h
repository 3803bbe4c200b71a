#pragma once

#include <juce_core/juce_core.h>

/** The temporary files the renderer has open, so that a process ended by a signal can remove whatever its
    threads did not get to remove themselves. */
class TemporaryFiles
{
public:
    static void add (const juce::File& file);
    static void remove (const juce::File& file);
    /** Deletes every file still registered. */
    static void deleteAll();

    /** Registers a file for as long as it lives. */
    struct Registration
    {
        explicit Registration (const juce::File& f) : file (f) { add (file); }
        ~Registration() { remove (file); }
        const juce::File file;
        JUCE_DECLARE_NON_COPYABLE (Registration)
    };

    /** $TMPDIR when it names a folder, else /tmp. */
    static juce::File folder();
};
