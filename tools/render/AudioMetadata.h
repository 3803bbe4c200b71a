#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <utility>
#include <vector>

/** The metadata an input carries, in the form of the format it came from, and what is translated for an
    output of another format. Filled by the readers, which check every size against the bytes present. */
struct AudioMetadata
{
    struct CuePoint
    {
        juce::uint32 id = 0;
        juce::uint32 position = 0;   // in frames from the start of the audio
    };

    /** RIFF INFO items in file order, by their four-letter ids (INAM, IART, ICMT...). */
    std::vector<std::pair<juce::String, juce::String>> info;
    juce::MemoryBlock bext, ixml;   // chunk bodies, carried unchanged
    std::vector<CuePoint> cuePoints;
    std::map<juce::uint32, juce::String> labels;   // cue point id to its label (LIST adtl labl)

    /** FLAC Vorbis comments, "NAME=value" each, and PICTURE block bodies. */
    juce::StringArray vorbisComments;
    std::vector<juce::MemoryBlock> pictures;

    /** One phrase per chunk or block that was dropped as damaged, e.g. "its cue chunk claims ...". */
    juce::StringArray dropped;
    /** Other things the reader noticed and worked around, each a whole phrase. */
    juce::StringArray notes;

    juce::String getInfo (const juce::String& id) const
    {
        for (const auto& [key, value] : info)
            if (key == id)
                return value;
        return {};
    }
};
