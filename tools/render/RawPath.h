#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** File names as Linux has them: any bytes but '/' and NUL, not necessarily UTF-8. A name's bytes that are
    not UTF-8 are kept in a juce::String as the code points U+DC80..U+DCFF (one per byte, which no valid
    UTF-8 decodes to), so that paths built with juce::File's string operations turn back into the exact
    bytes for the system calls, and into "\xNN" escapes in messages. */
class RawPath
{
public:
    static juce::String fromBytes (const char* bytes);
    static std::string toBytes (const juce::String& text);
    static std::string toBytes (const juce::File& file) { return toBytes (file.getFullPathName()); }

    /** True when JUCE's own UTF-8 conversion gives the same bytes, so JUCE may open it by name. */
    static bool isPlain (const juce::String& text);

    /** The text with every kept byte shown as \xNN, for messages. */
    static juce::String forDisplay (const juce::String& text);

    /** An open descriptor for a path, named by /proc/self/fd/N, which JUCE and libFLAC can open whatever
        bytes the path holds; closed when this goes (what was opened through it stays open). */
    class Handle
    {
    public:
        /** flags for open(2): O_RDONLY for a file to read, O_DIRECTORY | O_RDONLY for a folder. */
        Handle (const juce::File& file, int flags);
        ~Handle();
        bool isOpen() const noexcept { return fd >= 0; }
        int descriptor() const noexcept { return fd; }
        /** The file itself when its name is plain, else its /proc/self/fd/N alias. */
        juce::File file() const;

    private:
        juce::File original;
        int fd = -1;
        JUCE_DECLARE_NON_COPYABLE (Handle)
    };
};
