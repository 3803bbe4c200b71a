#include "InputFile.h"

namespace
{
std::unique_ptr<juce::AudioFormat> formatForExtension (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormat> candidates[] = { std::make_unique<juce::WavAudioFormat>(),
                                                        std::make_unique<juce::AiffAudioFormat>(),
                                                        std::make_unique<juce::FlacAudioFormat>() };
    for (auto& candidate : candidates)
        if (candidate->canHandleFile (file))
            return std::move (candidate);

    return nullptr;
}

// Far beyond any real recording; a header claiming more is broken or hostile.
constexpr double maxSampleRate = 1536000.0;
}   // namespace

InputFile::InputFile (const juce::File& f) : file (f)
{
    const auto path = file.getFullPathName();

    if (file.isDirectory())
    {
        status = juce::Result::fail (path + ": is a folder, not an audio file");
        return;
    }

    if (! file.existsAsFile())
    {
        status = juce::Result::fail (path + ": no such file");
        return;
    }

    format = formatForExtension (file);
    if (format == nullptr)
    {
        const auto extension = file.getFileExtension();
        status = juce::Result::fail (path + ": unsupported input format" +
                                     (extension.isEmpty() ? juce::String() : " \"" + extension + "\"") +
                                     " (use WAV, AIFF or FLAC)");
        return;
    }

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
    {
        status = juce::Result::fail (path + ": cannot be read (" + stream->getStatus().getErrorMessage() + ")");
        return;
    }

    reader.reset (format->createReaderFor (stream.release(), true));
    if (reader == nullptr)
    {
        status = juce::Result::fail (path + ": not a valid " + format->getFormatName() + " file");
        return;
    }

    if (reader->numChannels != 1 && reader->numChannels != 2)
    {
        status = juce::Result::fail (path + ": has " + juce::String (reader->numChannels) +
                                     " channels; only mono and stereo files are supported");
        return;
    }

    if (! (reader->sampleRate > 0.0 && reader->sampleRate <= maxSampleRate))
    {
        status = juce::Result::fail (path + ": unsupported sample rate " + juce::String (reader->sampleRate) + " Hz");
        return;
    }

    if (reader->lengthInSamples < 0)
    {
        status = juce::Result::fail (path + ": not a valid " + format->getFormatName() + " file");
        return;
    }

    // The readers fill whatever lies past the end of the data with silence: a damaged header could
    // otherwise turn a small file into hours of output. Uncompressed frames cannot be smaller than this.
    const auto bytesPerFrame =
        (juce::int64) reader->numChannels * (juce::int64) juce::jmax (8u, reader->bitsPerSample) / 8;
    if (dynamic_cast<juce::FlacAudioFormat*> (format.get()) == nullptr &&
        reader->lengthInSamples > file.getSize() / bytesPerFrame)
        status = juce::Result::fail (path + ": damaged or truncated (its header promises " +
                                     juce::String (reader->lengthInSamples) + " frames, more than the file holds)");
}

int InputFile::getNumChannels() const noexcept { return reader != nullptr ? (int) reader->numChannels : 0; }

double InputFile::getSampleRate() const noexcept { return reader != nullptr ? reader->sampleRate : 0.0; }

juce::int64 InputFile::getLengthInSamples() const noexcept { return reader != nullptr ? reader->lengthInSamples : 0; }

juce::String InputFile::getFormatName() const { return format != nullptr ? format->getFormatName() : juce::String(); }

bool InputFile::read (juce::AudioBuffer<float>& buffer, juce::int64 startSample, int numSamples)
{
    jassert (buffer.getNumChannels() >= getNumChannels() && buffer.getNumSamples() >= numSamples);
    return status.wasOk() && reader->read (&buffer, 0, numSamples, startSample, true, true);
}

bool InputFile::hasReadableExtension (const juce::File& f) { return formatForExtension (f) != nullptr; }
