#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace morvish
{
/** The settings folder is shared (group-writable in the Debian package): a name there may be a FIFO, a
    device, a folder or a symbolic link put in place by someone else. Only regular files are read or
    replaced; anything else is left alone. */
class RegularFile
{
public:
    /** The bytes of a regular file (a link to one included) of at most maxBytes; nothing for anything
        else, or when it cannot be read. Never blocks: the name is checked before opening, opened without
        blocking, and checked again once open. */
    static std::optional<juce::MemoryBlock> read (const juce::File& file, juce::int64 maxBytes);

    /** True when the name is free or holds a regular file (not a link). Otherwise false, and the first
        time for this name in the process a note on the console says it is left alone. */
    static bool mayReplace (const juce::File& file);
};

}   // namespace morvish
