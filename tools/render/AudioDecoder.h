#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Reads the samples of one audio file from the start to the end, in order. A decoder that cannot
    deliver what its header promises fails instead of padding with silence. */
class AudioDecoder
{
public:
    struct Info
    {
        double sampleRate = 0.0;
        int numChannels = 0;
        int bitsPerSample = 0;
        bool isFloat = false;
        juce::int64 lengthInFrames = -1;   // -1 when the file does not say
    };

    /** The highest sample rate a header may give: far beyond any real recording, a header claiming more is
        broken or hostile. */
    static constexpr double maxSampleRate = 1536000.0;

    virtual ~AudioDecoder() = default;

    const Info& getInfo() const noexcept { return info; }

    /** Reads up to numFrames frames into the start of the first getInfo().numChannels channels of
        buffer; returns the number read, 0 at the end, -1 on a failure that getError() describes. */
    virtual int read (juce::AudioBuffer<float>& buffer, int numFrames) = 0;

    /** One phrase, without the file's name, e.g. "ends after 100 of 200 frames". */
    const juce::String& getError() const noexcept { return error; }

protected:
    /** The file behind a 64 kB buffer: the chunk readers read and seek in small steps. */
    static juce::Result openBuffered (const juce::File& file, std::unique_ptr<juce::InputStream>& stream)
    {
        auto fileStream = std::make_unique<juce::FileInputStream> (file);
        if (fileStream->failedToOpen())
            return juce::Result::fail ("cannot be read (" + fileStream->getStatus().getErrorMessage() + ")");
        stream = std::make_unique<juce::BufferedInputStream> (fileStream.release(), 65536, true);
        return juce::Result::ok();
    }

    int fail (const juce::String& message)
    {
        error = message;
        return -1;
    }

    Info info;
    juce::String error;
};
