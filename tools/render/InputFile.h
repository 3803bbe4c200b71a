#pragma once

#include "AudioDecoder.h"
#include "AudioMetadata.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** An input audio file, opened and checked before anything is rendered: WAV, AIFF or FLAC (told by
    their contents), mono or stereo, at a sample rate the processor can run at. Read from start to end. */
class InputFile
{
public:
    /** displayName: how messages name it; the file's path when empty. */
    explicit InputFile (const juce::File& file, const juce::String& displayName = {});
    ~InputFile();

    /** Why the file cannot be rendered, one line naming the file; ok when it can. */
    juce::Result getStatus() const { return status; }

    const juce::File& getFile() const noexcept { return file; }
    const juce::String& getDisplayName() const noexcept { return displayName; }
    int getNumChannels() const noexcept { return info.numChannels; }
    double getSampleRate() const noexcept { return info.sampleRate; }
    /** -1 when only reading to the end tells. */
    juce::int64 getLengthInSamples() const noexcept { return info.lengthInFrames; }
    const juce::String& getFormatName() const noexcept { return formatName; }

    /** What the file carries in its own format's terms, and the common tags translated for the other:
        INFO items for a FLAC input, Vorbis comments for a WAV or AIFF input. */
    const AudioMetadata& getMetadata() const noexcept { return metadata; }
    /** One line per damaged metadata chunk that was dropped, naming the file. */
    juce::StringArray getWarnings() const;

    /** Opens the file for reading from its start; the constructor has checked it but holds nothing open,
        so that a long batch keeps one file open per render. */
    juce::Result open();
    /** Reads up to numSamples frames into the start of buffer; returns how many, 0 at the end. A failure
        (the data ends before its header said, or does not decode) is one line naming the file.
        Non-finite samples are replaced by 0 and counted. */
    int read (juce::AudioBuffer<float>& buffer, int numSamples, juce::Result& failure);
    void close();

    juce::int64 getNumNonFiniteSamples() const noexcept { return nonFinite; }

    /** True for the extensions of the formats the renderer reads. */
    static bool hasReadableExtension (const juce::File& file);

private:
    juce::Result openDecoder (bool checkOnly);
    juce::Result fail (const juce::String& message) const;

    juce::File file;
    juce::String displayName;
    juce::String formatName;
    AudioDecoder::Info info;
    std::unique_ptr<AudioDecoder> decoder;
    AudioMetadata metadata;
    juce::int64 nonFinite = 0;
    juce::Result status{ juce::Result::ok() };

    JUCE_DECLARE_NON_COPYABLE (InputFile)
};
