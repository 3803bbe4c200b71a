#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The common tags between a WAV file's LIST/INFO chunk (as JUCE's WAV reader and writer name its
    entries) and FLAC's Vorbis comments, so that a title or an artist survives a change of format. */
class TagTranslation
{
public:
    /** "TITLE=...", "ARTIST=..." from the INFO entries that have a Vorbis name. */
    static juce::StringArray toVorbisComments (const juce::StringPairArray& wavMetadata);
    /** The INFO entries for the Vorbis comments that have one; the first of repeated names wins. */
    static juce::StringPairArray toWavInfo (const juce::StringArray& vorbisComments);
};
