#pragma once

#include "AudioMetadata.h"
#include "RawPath.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <vector>

/** An output audio file (WAV or FLAC) written to a temporary file and moved into place by commit(). Until
    then the target is untouched; an OutputFile destroyed without a successful commit() removes its
    temporary file, so no partial output is ever left behind.

    Integer samples are rounded at the file's own depth with the scale the readers use, 2^(bits-1): a file
    read and written back unchanged at its depth stays bit for bit the same. (JUCE's float-to-int path
    scales by 2^31 - 1 and then truncates, which turns samples from half scale up one step low.) */
class OutputFile
{
public:
    /** target: the file, or juce::File() for standard output, in the given format ("wav" or "flac"). */
    OutputFile (const juce::File& target, const juce::String& format, double sampleRate, int numChannels, int bitDepth);
    ~OutputFile();

    /** Metadata carried from the input, where the output's format holds it. */
    void setMetadata (const AudioMetadata& metadata);

    /** Creates the folder if needed, the temporary file and the writer. */
    juce::Result open();
    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);
    /** Finishes the file and moves it over the target (or copies it to standard output). */
    juce::Result commit (const std::atomic<bool>& stop);

    bool writesStandardOutput() const noexcept { return target == juce::File(); }
    juce::String getDisplayName() const;

    /** Whether the format can hold audio of this rate, depth and channel count, asked of the same writer
        open() makes, writing into memory: nothing is written anywhere. */
    static juce::Result checkFormat (const juce::String& displayName, const juce::String& format, double sampleRate,
                                     int numChannels, int bitDepth);

    /** The format an output path names by its extension, or an empty string. */
    static juce::String formatForExtension (const juce::File& file);

    /** The float-to-integer conversion: round (x 2^(bits-1)), clamped, left-justified in 32 bits. */
    static int toLeftJustifiedInt (float sample, int bits) noexcept;

private:
    juce::Result addFlacMetadata();
    juce::Result addWavChunks();

    juce::File target;
    juce::String format;
    double sampleRate;
    int numChannels;
    int bitDepth;
    AudioMetadata metadata;

    std::unique_ptr<RawPath::Handle> folder;   // where the temporary file is, opened by its bytes
    std::string temporaryName;
    juce::File temporaryFile;   // its name through the folder's descriptor
    bool committed = false;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::shared_ptr<bool> streamFailed = std::make_shared<bool> (false);
    std::vector<std::vector<int>> integers;
    bool writeFailed = false;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
