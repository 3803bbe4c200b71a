#pragma once

#include "AudioDecoder.h"
#include "AudioMetadata.h"

#include <juce_core/juce_core.h>

#include <memory>

/** AIFF and AIFC reader: big-endian PCM (NONE, twos, in24, in32), little-endian PCM (sowt), float (fl32,
    fl64), G.711 (ulaw, alaw) and 8-bit unsigned (raw). Every chunk size is checked against the file and
    the frame count against the sound data present: a file that holds less audio than its header
    promises is refused, never padded with silence. Its text chunks (NAME, AUTH, ANNO, "(c) ") become
    INFO items. */
class AiffDecoder : public AudioDecoder
{
public:
    static std::unique_ptr<AiffDecoder> open (const juce::File& file, juce::String& error);

    int read (juce::AudioBuffer<float>& buffer, int numFrames) override;

    const AudioMetadata& getMetadata() const noexcept { return metadata; }

private:
    enum class Encoding
    {
        bigEndianInt,
        littleEndianInt,
        unsignedInt,
        float32,
        float64,
        ulaw,
        alaw
    };

    AiffDecoder() = default;
    juce::Result parse (const juce::File& file);
    juce::Result parseCommon (const juce::MemoryBlock& body, bool isAifc);
    float decode (const juce::uint8* p) const noexcept;

    std::unique_ptr<juce::InputStream> stream;
    Encoding encoding = Encoding::bigEndianInt;
    int bytesPerSample = 0;
    int blockAlign = 0;
    juce::int64 framesRead = 0;
    juce::HeapBlock<char> bytes;
    size_t bytesSize = 0;
    AudioMetadata metadata;
};
