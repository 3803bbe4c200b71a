#pragma once

#include "AudioMetadata.h"

/** The RIFF chunks that carry WAV metadata: LIST/INFO, bext, iXML, cue and LIST/adtl labels. Read from
    bodies whose sizes the caller has checked against the file; every size inside is checked again against
    the body, and what does not fit is dropped with a note, never read past or invented. */
class RiffMetadata
{
public:
    /** Bodies larger than this are not carried (a bext or iXML is a few kilobytes). */
    static constexpr juce::uint64 maxChunkSize = 16 * 1024 * 1024;

    /** True for the ids read here ("LIST", "bext", "iXML", "cue "). */
    static bool isMetadataChunk (const char* id);

    /** Reads one chunk body into metadata. */
    static void read (const char* id, const juce::MemoryBlock& body, AudioMetadata& metadata);

    /** Drops the cue points beyond the audio's end (and their labels), with a note. */
    static void checkCuePoints (AudioMetadata& metadata, juce::int64 lengthInFrames);

    /** The chunks for metadata, each padded to an even size, to follow the data chunk. */
    static juce::MemoryBlock write (const AudioMetadata& metadata);

    /** Text as stored: UTF-8 when it is valid UTF-8, else Latin-1; trailing NULs removed. */
    static juce::String decodeText (const void* data, size_t size);
};
