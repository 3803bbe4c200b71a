#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** An input audio file, opened and checked before anything is rendered: WAV, AIFF or FLAC, mono or
    stereo, at a sample rate the processor can run at. */
class InputFile
{
public:
    explicit InputFile (const juce::File& file);

    /** Why the file cannot be rendered, one line naming the file; ok when it can. */
    juce::Result getStatus() const { return status; }

    const juce::File& getFile() const noexcept { return file; }
    int getNumChannels() const noexcept;
    double getSampleRate() const noexcept;
    juce::int64 getLengthInSamples() const noexcept;
    juce::String getFormatName() const;

    /** Reads numSamples frames from startSample into the start of buffer. */
    bool read (juce::AudioBuffer<float>& buffer, juce::int64 startSample, int numSamples);

    /** True for the extensions of the formats the renderer reads. */
    static bool hasReadableExtension (const juce::File& file);

private:
    juce::File file;
    std::unique_ptr<juce::AudioFormat> format;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::Result status{ juce::Result::ok() };

    JUCE_DECLARE_NON_COPYABLE (InputFile)
};
