#pragma once

#include "AudioDecoder.h"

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

    /** The Vorbis comments, "NAME=value" each. */
    const juce::StringArray& getComments() const noexcept { return comments; }

    struct Callbacks;

private:
    FlacDecoder() = default;
    juce::Result start (const juce::File& file);

    void* decoder = nullptr;   // FLAC__StreamDecoder, kept out of this header with libFLAC's names
    juce::StringArray comments;
    juce::AudioBuffer<float> pending;   // decoded, not yet handed out
    int pendingStart = 0, pendingEnd = 0;
    juce::int64 framesDecoded = 0;
    bool decodeError = false;
    juce::String decodeErrorText;
    bool ended = false;
};
