#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** An output audio file (WAV or FLAC by its extension) written to a temporary file beside the target and
    renamed into place by commit(). Until then the target is untouched; an OutputFile destroyed without a
    successful commit() removes its temporary file, so no partial output is ever left behind. */
class OutputFile
{
public:
    OutputFile (const juce::File& target, double sampleRate, int numChannels, int bitDepth);
    ~OutputFile();

    /** Creates the folder if needed, the temporary file and the writer. */
    juce::Result open();
    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);
    /** Finishes the file and moves it over the target. */
    juce::Result commit();

    const juce::File& getTarget() const noexcept { return target; }

private:
    juce::File target;
    double sampleRate;
    int numChannels;
    int bitDepth;

    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::shared_ptr<bool> streamFailed = std::make_shared<bool> (false);
    bool writeFailed = false;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
