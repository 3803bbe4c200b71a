#pragma once

#include "AudioDecoder.h"
#include "AudioMetadata.h"

#include <juce_core/juce_core.h>

#include <memory>

/** RIFF/RF64 WAVE reader for PCM (8 to 32 bits), IEEE float (32 and 64 bits) and their extensible
    forms. Integers are scaled by 2^(bits-1), so that writing back at the same depth is exact.

    Files written to a pipe (by sox, ffmpeg or arecord) carry placeholder sizes that cannot be fixed
    afterwards; as those programs do, such a data chunk is read to the end of the file. A size that is not a
    placeholder but promises more than the file holds is damage; one of 2 GB or more is read to the end
    with a note that the file is shorter than its header says. The first fmt chunk counts. */
class WavDecoder : public AudioDecoder
{
public:
    /** nullptr with error set when the header is not one this reader can honour. */
    static std::unique_ptr<WavDecoder> open (const juce::File& file, juce::String& error);

    int read (juce::AudioBuffer<float>& buffer, int numFrames) override;

    /** True when the data chunk's size was a placeholder and the file was read to its end. */
    bool hadPlaceholderSize() const noexcept { return placeholderSize; }

    /** INFO, bext, iXML, cue points and labels, and what was dropped as damaged. */
    const AudioMetadata& getMetadata() const noexcept { return metadata; }

private:
    WavDecoder() = default;
    juce::Result parse (const juce::File& file);
    juce::Result parseFormat (juce::int64 chunkSize);
    juce::Result dataLength (juce::uint64 declared, juce::uint64 available, juce::uint32 riffSize);

    std::unique_ptr<juce::InputStream> stream;
    int formatTag = 0;
    int bytesPerSample = 0;
    int blockAlign = 0;
    juce::int64 dataStart = 0;
    juce::int64 framesRead = 0;
    juce::uint64 dataBytes = 0;
    bool placeholderSize = false;
    AudioMetadata metadata;
    juce::HeapBlock<char> bytes;
    size_t bytesSize = 0;
};
