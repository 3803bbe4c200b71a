#pragma once

#include "AudioMetadata.h"

/** The common tags between RIFF INFO items (by their standard ids: INAM, IART, ICMT, IGNR, ITRK...) and
    FLAC's Vorbis comments, so that a title or an artist survives a change of format. */
class TagTranslation
{
public:
    /** "TITLE=...", "ARTIST=..." for the INFO items that have a Vorbis name, in the items' order. */
    static juce::StringArray toVorbisComments (const std::vector<std::pair<juce::String, juce::String>>& info);
    /** The INFO items for the Vorbis comments that have one; the first of repeated names wins. */
    static std::vector<std::pair<juce::String, juce::String>> toWavInfo (const juce::StringArray& vorbisComments);
    /** The standard id for one some writers use instead (CMNT, GENR, TRCK, as JUCE's writer names them). */
    static juce::String standardInfoId (const juce::String& id);
};
