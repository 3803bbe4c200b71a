#include "InputFile.h"

#include "FlacDecoder.h"
#include "TagTranslation.h"
#include "WavDecoder.h"

#include <cmath>
#include <sys/stat.h>

namespace
{
// Far beyond any real recording; a header claiming more is broken or hostile.
constexpr double maxSampleRate = 1536000.0;

enum class Kind
{
    unknown,
    wav,
    aiff,
    flac
};

Kind sniff (const juce::File& file)
{
    char head[12] = {};
    juce::FileInputStream stream (file);
    if (stream.failedToOpen() || stream.read (head, sizeof (head)) < 4)
        return Kind::unknown;

    const auto is = [&head] (int offset, const char* text) { return std::memcmp (head + offset, text, 4) == 0; };
    if ((is (0, "RIFF") || is (0, "RF64") || is (0, "RIFX")) && is (8, "WAVE"))
        return Kind::wav;
    if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
        return Kind::aiff;
    if (is (0, "fLaC") || is (0, "ID3"))
        return Kind::flac;
    return Kind::unknown;
}

Kind kindForExtension (const juce::File& file)
{
    if (file.hasFileExtension ("wav;wave;bwf"))
        return Kind::wav;
    if (file.hasFileExtension ("aif;aiff;aifc"))
        return Kind::aiff;
    if (file.hasFileExtension ("flac"))
        return Kind::flac;
    return Kind::unknown;
}

const char* nameOf (Kind kind)
{
    switch (kind)
    {
        case Kind::wav:
            return "WAV";
        case Kind::aiff:
            return "AIFF";
        case Kind::flac:
            return "FLAC";
        case Kind::unknown:
            break;
    }
    return "audio";
}

juce::String describeSpecialFile (mode_t mode)
{
    if (S_ISFIFO (mode))
        return "a FIFO";
    if (S_ISSOCK (mode))
        return "a socket";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "a device";
    return "not a regular file";
}

/** AIFF through JUCE's reader, which knows its compression types; checked against the file's size. */
class AiffDecoder : public AudioDecoder
{
public:
    static std::unique_ptr<AiffDecoder> open (const juce::File& file, juce::String& error)
    {
        auto stream = std::make_unique<juce::FileInputStream> (file);
        if (stream->failedToOpen())
        {
            error = "cannot be read (" + stream->getStatus().getErrorMessage() + ")";
            return nullptr;
        }

        std::unique_ptr<AiffDecoder> decoder (new AiffDecoder());
        decoder->reader.reset (juce::AiffAudioFormat().createReaderFor (stream.release(), true));
        auto* reader = decoder->reader.get();
        if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples < 0)
        {
            error = "not a valid AIFF file";
            return nullptr;
        }

        const auto bits = (int) reader->bitsPerSample;
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        {
            error = "unsupported bit depth: " + juce::String (bits) + "-bit";
            return nullptr;
        }

        // JUCE's reader fills whatever lies past the end of the data with silence.
        const auto bytesPerFrame = (juce::int64) reader->numChannels * bits / 8;
        if (reader->lengthInSamples > file.getSize() / bytesPerFrame)
        {
            error = "damaged or truncated (its header promises " + juce::String (reader->lengthInSamples) +
                    " frames, more than the file holds)";
            return nullptr;
        }

        decoder->info.sampleRate = reader->sampleRate;
        decoder->info.numChannels = (int) reader->numChannels;
        decoder->info.bitsPerSample = bits;
        decoder->info.isFloat = reader->usesFloatingPointData;
        decoder->info.lengthInFrames = reader->lengthInSamples;
        return decoder;
    }

    int read (juce::AudioBuffer<float>& buffer, int numFrames) override
    {
        const auto frames = (int) juce::jmin ((juce::int64) numFrames, info.lengthInFrames - position);
        if (frames <= 0)
            return 0;
        if (! reader->read (&buffer, 0, frames, position, true, info.numChannels > 1))
            return fail ("read error at frame " + juce::String (position));
        position += frames;
        return frames;
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 position = 0;
};
}   // namespace

InputFile::InputFile (const juce::File& f, const juce::String& name)
    : file (f), displayName (name.isNotEmpty() ? name : f.getFullPathName())
{
    struct stat properties;
    if (stat (file.getFullPathName().toRawUTF8(), &properties) != 0)
    {
        status = fail ("no such file");
        return;
    }

    // A FIFO or a device would block or never end; they are read through standard input ("-") instead.
    if (S_ISDIR (properties.st_mode))
    {
        status = fail ("is a folder, not an audio file");
        return;
    }
    if (! S_ISREG (properties.st_mode))
    {
        status = fail ("is " + describeSpecialFile (properties.st_mode) +
                       ", not an audio file (pipe it into standard input: tarvo-render - ...)");
        return;
    }

    status = openDecoder (true);
}

InputFile::~InputFile() = default;

juce::Result InputFile::fail (const juce::String& message) const
{
    return juce::Result::fail (displayName + ": " + message);
}

juce::Result InputFile::openDecoder (bool checkOnly)
{
    auto kind = sniff (file);
    if (kind == Kind::unknown)
    {
        if (file.getSize() == 0)
            return fail ("is empty, not an audio file");

        if (juce::FileInputStream probe (file); probe.failedToOpen())
            return fail ("cannot be read (" + probe.getStatus().getErrorMessage() + ")");

        const auto byExtension = kindForExtension (file);
        if (byExtension != Kind::unknown)
            return fail (juce::String ("not a valid ") + nameOf (byExtension) + " file");

        const auto extension = file.getFileExtension();
        return fail ("unsupported input format" + (extension.isEmpty() ? juce::String() : " \"" + extension + "\"") +
                     " (use WAV, AIFF or FLAC)");
    }

    formatName = nameOf (kind);
    juce::String error;
    switch (kind)
    {
        case Kind::wav:
            decoder = WavDecoder::open (file, error);
            break;
        case Kind::aiff:
            decoder = AiffDecoder::open (file, error);
            break;
        case Kind::flac:
        {
            auto flac = FlacDecoder::open (file, error);
            if (flac != nullptr)
                flacComments = flac->getComments();
            decoder = std::move (flac);
            break;
        }
        case Kind::unknown:
            break;
    }

    if (decoder == nullptr)
        return fail (error);

    info = decoder->getInfo();
    if (info.numChannels != 1 && info.numChannels != 2)
        return fail ("has " + juce::String (info.numChannels) + " channels; only mono and stereo files are supported");
    if (! (info.sampleRate > 0.0 && info.sampleRate <= maxSampleRate))
        return fail ("unsupported sample rate " + juce::String (info.sampleRate) + " Hz");

    if (checkOnly)
    {
        // JUCE's WAV reader knows the metadata chunks that its writer writes back; the common tags are
        // translated for an output in the other format.
        if (kind == Kind::wav)
        {
            if (std::unique_ptr<juce::AudioFormatReader> reader (
                    juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));
                reader != nullptr)
                wavMetadata = reader->metadataValues;
            flacComments = TagTranslation::toVorbisComments (wavMetadata);
        }
        else if (kind == Kind::flac)
        {
            wavMetadata = TagTranslation::toWavInfo (flacComments);
        }
        decoder.reset();
    }
    return juce::Result::ok();
}

juce::Result InputFile::open()
{
    if (status.failed())
        return status;
    nonFinite = 0;
    return openDecoder (false);
}

int InputFile::read (juce::AudioBuffer<float>& buffer, int numSamples, juce::Result& failure)
{
    jassert (buffer.getNumChannels() >= getNumChannels() && buffer.getNumSamples() >= numSamples);
    if (decoder == nullptr)
    {
        failure = fail ("not open");
        return -1;
    }

    const auto frames = decoder->read (buffer, numSamples);
    if (frames < 0)
    {
        failure = fail (decoder->getError());
        return -1;
    }

    if (info.isFloat)
        for (int c = 0; c < info.numChannels; ++c)
        {
            auto* samples = buffer.getWritePointer (c);
            for (int i = 0; i < frames; ++i)
                if (! std::isfinite (samples[i]))
                {
                    samples[i] = 0.0f;
                    ++nonFinite;
                }
        }

    return frames;
}

void InputFile::close() { decoder.reset(); }

bool InputFile::hasReadableExtension (const juce::File& f) { return kindForExtension (f) != Kind::unknown; }
