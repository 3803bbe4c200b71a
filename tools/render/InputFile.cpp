/*
 * Turns a path into a checked audio source with its tags. The constructor turns away whatever is
 * not a regular file, then opens the decoder once to check format, channels and sample rate and to
 * collect the tags, and leaves the outcome in status. open() goes through the same checks again
 * but keeps the decoder, read() draws samples from it and close() lets it go. The leading bytes
 * decide the format; the extension only shapes the error message.
 */
#include "InputFile.h"

#include "AiffDecoder.h"
#include "FlacDecoder.h"
#include "RawPath.h"
#include "TagTranslation.h"
#include "WavDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace
{
enum class Kind
{
    unknown,
    wav,
    aiff,
    flac
};

// Needs at least four bytes. A file shorter than twelve leaves zeros in head, so the comparisons
// at offset 8 fail instead of reading leftovers.
Kind sniff (const juce::File& file)
{
    char head[12] = {};
    juce::FileInputStream stream (file);
    if (stream.failedToOpen() || stream.read (head, sizeof (head)) < 4)
        return Kind::unknown;

    const auto is = [&head] (int offset, const char* text) { return std::memcmp (head + offset, text, 4) == 0; };
    // The first tag names only the container, which holds other things too (an AVI is also RIFF),
    // so the form type at offset 8 has to match as well.
    if ((is (0, "RIFF") || is (0, "RF64") || is (0, "BW64") || is (0, "RIFX")) && is (8, "WAVE"))
        return Kind::wav;
    if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
        return Kind::aiff;
    if (is (0, "fLaC"))
        return Kind::flac;

    // An ID3 tag mostly means MP3, so the file counts as FLAC only when a FLAC stream follows the
    // tag.
    if (std::memcmp (head, "ID3", 3) == 0 && FlacDecoder::findStreamStart (file) >= 0)
        return Kind::flac;
    return Kind::unknown;
}

// Judges by name alone, ignoring case, so "Take.WAV" counts as WAV whatever it contains.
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
    // There is no default label, so a compiler that checks switches over enums can point out a
    // kind added later and not handled here.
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

}   // namespace

InputFile::InputFile (const juce::File& f, const juce::String& name)
    : file (f), displayName (name.isNotEmpty() ? name : f.getFullPathName())
{
    struct stat properties;
    // stat follows symbolic links, so a link to a regular file is accepted and a dangling one is
    // reported as no such file.
    if (stat (RawPath::toBytes (file).c_str(), &properties) != 0)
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

    // The decoder is released again after this check, so an input waiting for its turn holds no
    // open file.
    status = openDecoder (true);
}

InputFile::~InputFile() = default;

juce::Result InputFile::fail (const juce::String& message) const
{
    return juce::Result::fail (displayName + ": " + message);
}

// Serves both passes. With checkOnly it fills metadata and drops the decoder at the end; without
// it the decoder stays for read() and metadata is left alone.
juce::Result InputFile::openDecoder (bool checkOnly)
{
    // Opened by its bytes, whatever they are; the readers open the descriptor's /proc alias, which stays
    // valid for what they have opened once the handle is closed.
    const RawPath::Handle handle (file, O_RDONLY);
    if (! handle.isOpen())
        return fail ("cannot be read (" + juce::String (std::strerror (errno)) + ")");
    const auto readable = handle.file();

    auto kind = sniff (readable);
    // sniff() gives the same answer for empty, unreadable and foreign files, so the steps below
    // tell them apart, from the most specific message to the most general.
    if (kind == Kind::unknown)
    {
        if (readable.getSize() == 0)
            return fail ("is empty, not an audio file");

        if (juce::FileInputStream probe (readable); probe.failedToOpen())
            return fail ("cannot be read (" + probe.getStatus().getErrorMessage() + ")");

        // By the name the user gave: standard input has no extension (its spool file's is not the user's).
        const juce::File named (file.getFullPathName() == displayName ? file : juce::File());
        const auto byExtension = kindForExtension (named);
        if (byExtension != Kind::unknown)
            return fail (juce::String ("not a valid ") + nameOf (byExtension) + " file");

        const auto extension = named.getFileExtension();
        // A file called "song.mp3" gets: unsupported input format ".mp3" (use WAV, AIFF or FLAC).
        // Without an extension the quoted part falls away.
        return fail ("unsupported input format" + (extension.isEmpty() ? juce::String() : " \"" + extension + "\"") +
                     " (use WAV, AIFF or FLAC)");
    }

    formatName = nameOf (kind);
    juce::String error;
    AudioMetadata found;
    switch (kind)
    {
        case Kind::wav:
        {
            auto wav = WavDecoder::open (readable, error);
            // The tags are fetched before the move below, which leaves the local pointer null. The
            // other two cases follow the same order.
            if (wav != nullptr)
                found = wav->getMetadata();
            decoder = std::move (wav);
            break;
        }
        case Kind::aiff:
        {
            auto aiff = AiffDecoder::open (readable, error);
            if (aiff != nullptr)
                found = aiff->getMetadata();
            decoder = std::move (aiff);
            break;
        }
        case Kind::flac:
        {
            auto flac = FlacDecoder::open (readable, error);
            if (flac != nullptr)
                found = flac->getMetadata();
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
    // Written as a negated range so that a rate that is not a number fails too; comparing for "too
    // low" or "too high" would let it through.
    if (! (info.sampleRate > 0.0 && info.sampleRate <= AudioDecoder::maxSampleRate))
        return fail ("unsupported sample rate " + juce::String (info.sampleRate) + " Hz");

    // Done in the first pass only: metadata already holds translated tags when open() runs, and
    // the tags found then are discarded.
    if (checkOnly)
    {
        // The common tags are translated for an output in the other format.
        metadata = std::move (found);
        // The ids are mapped before the erase below, so that its comparison sees the mapped ids.
        for (auto& item : metadata.info)
            item.first = TagTranslation::standardInfoId (item.first);
        // The software that made the input did not make the output.
        metadata.info.erase (std::remove_if (metadata.info.begin(), metadata.info.end(),
                                             [] (const auto& item) { return item.first == "ISFT"; }),
                             metadata.info.end());
        // Runs backwards because remove() shifts the later entries down, which would make a
        // forward loop skip one. Only the part before "=" is compared, so "encoder=x" goes and
        // "TITLE=Encoder" stays.
        for (int i = metadata.vorbisComments.size(); --i >= 0;)
            if (metadata.vorbisComments[i].upToFirstOccurrenceOf ("=", false, false).equalsIgnoreCase ("ENCODER"))
                metadata.vorbisComments.remove (i);
        // Fills the tag form the input did not bring from the one it did. This has to follow the
        // removals above, or the software's name would be carried over into the other form.
        if (kind == Kind::flac)
            metadata.info = TagTranslation::toWavInfo (metadata.vorbisComments);
        else
            metadata.vorbisComments = TagTranslation::toVorbisComments (metadata.info);
        decoder.reset();
    }
    return juce::Result::ok();
}

// A failure from the constructor is returned again without touching the file. Otherwise decoding
// starts from the beginning with a fresh decoder, and nonFinite from zero, so a file can be opened
// more than once.
juce::Result InputFile::open()
{
    if (status.failed())
        return status;
    nonFinite = 0;
    return openDecoder (false);
}

// Returns the number of frames read, or -1 with the reason in failure, which is otherwise left
// untouched. open() must have succeeded first, and the buffer must hold numSamples frames for each
// channel.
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

    // Only float files can carry NaN or infinity; samples converted from integers are finite, so
    // they skip the scan.
    if (info.isFloat)
        for (int c = 0; c < info.numChannels; ++c)
        {
            auto* samples = buffer.getWritePointer (c);
            for (int i = 0; i < frames; ++i)
                if (! std::isfinite (samples[i]))
                {
                    // Silenced before the caller sees it, since a single NaN can linger in the
                    // state of a filter. The count is in samples, not frames: a stereo frame bad
                    // on both sides adds 2.
                    samples[i] = 0.0f;
                    ++nonFinite;
                }
        }

    return frames;
}

void InputFile::close() { decoder.reset(); }

// Built from what the constructor's pass collected, so it can be called without an open decoder.
// Dropped items get the "left out" ending; notes are passed on in their own words.
juce::StringArray InputFile::getWarnings() const
{
    juce::StringArray warnings;
    for (const auto& dropped : metadata.dropped)
        warnings.add (displayName + ": " + dropped + "; left out of the output");
    for (const auto& note : metadata.notes)
        warnings.add (displayName + ": " + note);
    return warnings;
}

// A quick test by name that does not open the file, so a true result does not mean that the
// constructor will accept it.
bool InputFile::hasReadableExtension (const juce::File& f) { return kindForExtension (f) != Kind::unknown; }
