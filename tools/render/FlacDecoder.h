#pragma once

#include "AudioDecoder.h"
#include "AudioMetadata.h"

#include <juce_core/juce_core.h>

#include <memory>

/** FLAC reader on libFLAC's stream decoder, with its MD5 check: a stream that ends before the length
    in its STREAMINFO, loses sync or whose audio does not match its signature is a failure. */
class FlacDecoder : public AudioDecoder
{
public:
    static std::unique_ptr<FlacDecoder> open (const juce::File& file, juce::String& error);
    ~FlacDecoder() override;

    int read (juce::AudioBuffer<float>& buffer, int numFrames) override;

    /** The Vorbis comments and pictures. */
    const AudioMetadata& getMetadata() const noexcept { return metadata; }

    /** Where the stream's "fLaC" begins: 0, or after an ID3v2 tag (with its footer, which libFLAC does
        not skip); -1 when it does not begin either way. */
    static juce::int64 findStreamStart (const juce::File& file);

    struct Callbacks;

private:
    FlacDecoder() = default;
    juce::Result start (const juce::File& file);

    void* decoder = nullptr;   // FLAC__StreamDecoder, kept out of this header with libFLAC's names
    AudioMetadata metadata;
    juce::AudioBuffer<float> pending;   // decoded, not yet handed out
    int pendingStart = 0, pendingEnd = 0;
    juce::int64 framesDecoded = 0;
    bool decodeError = false;
    juce::String decodeErrorText;
    bool ended = false;
};
