#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

namespace tarvo::test
{
/** A .vstpreset file read by the layout of the VST3 SDK's PresetFile: "VST3", version, the class id as
    32 ASCII characters, the offset of the chunk list; the list is "List", a count and entries of an id,
    an offset and a size. */
struct Vst3PresetFile
{
    juce::String classId;
    std::map<juce::String, juce::MemoryBlock> chunks;

    /** The file's class id and chunks, or nothing when any field points outside the file. */
    static std::optional<Vst3PresetFile> read (const juce::MemoryBlock& file);
};

}   // namespace tarvo::test
