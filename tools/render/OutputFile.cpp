#include "OutputFile.h"

#include "RiffMetadata.h"
#include "StandardStreams.h"
#include "TemporaryFiles.h"

#include <FLAC/metadata.h>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace
{
// The writers own and delete their stream, and WAV rewrites its header when it is deleted: this stream
// records any failure where the writer's owner can still see it afterwards.
class CheckedOutputStream : public juce::OutputStream
{
public:
    CheckedOutputStream (const juce::File& file, std::shared_ptr<bool> failedFlag)
        : stream (file), failed (std::move (failedFlag))
    {
        if (stream.failedToOpen())
            *failed = true;
    }

    ~CheckedOutputStream() override
    {
        stream.flush();
        note (stream.getStatus().wasOk());
    }

    void flush() override
    {
        stream.flush();
        note (stream.getStatus().wasOk());
    }

    bool setPosition (juce::int64 position) override { return note (stream.setPosition (position)); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return note (stream.write (data, numBytes)); }

    bool openedOk() const { return stream.openedOk(); }
    juce::String getErrorMessage() const { return stream.getStatus().getErrorMessage(); }

private:
    bool note (bool ok)
    {
        if (! ok)
            *failed = true;
        return ok;
    }

    juce::FileOutputStream stream;
    std::shared_ptr<bool> failed;
};
}   // namespace

OutputFile::OutputFile (const juce::File& t, const juce::String& f, double rate, int channels, int bits)
    : target (t), format (f), sampleRate (rate), numChannels (channels), bitDepth (bits)
{
}

OutputFile::~OutputFile()
{
    writer.reset();
    if (temporary != nullptr)
    {
        TemporaryFiles::remove (temporary->getFile());
        temporary.reset();   // deletes the temporary file unless commit() moved it
    }
}

void OutputFile::setMetadata (const AudioMetadata& m) { metadata = m; }

juce::String OutputFile::getDisplayName() const
{
    return writesStandardOutput() ? juce::String ("standard output") : target.getFullPathName();
}

juce::String OutputFile::formatForExtension (const juce::File& file)
{
    if (file.hasFileExtension ("wav"))
        return "wav";
    if (file.hasFileExtension ("flac"))
        return "flac";
    return {};
}

int OutputFile::toLeftJustifiedInt (float sample, int bits) noexcept
{
    const auto scale = (double) (1 << (bits - 1));
    const auto rounded = std::nearbyint (juce::jlimit (-2.0, 2.0, (double) sample) * scale);   // NaN stays NaN
    const auto limited = rounded == rounded ? juce::jlimit (-scale, scale - 1.0, rounded) : 0.0;
    return (int) ((juce::uint32) (juce::int32) limited << (32 - bits));
}

juce::Result OutputFile::open()
{
    const auto name = getDisplayName();
    juce::File location = TemporaryFiles::folder().getChildFile ("tarvo-render-output");

    if (! writesStandardOutput())
    {
        const auto path = target.getFullPathName().toStdString();
        struct stat properties;
        if (stat (path.c_str(), &properties) == 0)
        {
            if (S_ISDIR (properties.st_mode))
                return juce::Result::fail (name + ": is a folder");
            // Renaming over a device, FIFO or socket would replace the node; writing to one could block.
            if (! S_ISREG (properties.st_mode))
                return juce::Result::fail (name + ": is not a regular file (write to standard output with -o -)");

            // Through a symbolic link, the file it names is replaced, not the link.
            std::error_code error;
            if (const auto resolved = std::filesystem::canonical (path, error); ! error)
                target = juce::File (juce::String (resolved.string()));
        }

        const auto folder = target.getParentDirectory();
        if (! folder.isDirectory())
        {
            // Another render of the same batch may create it at the same moment.
            const auto created = folder.createDirectory();
            if (created.failed() && ! folder.isDirectory())
                return juce::Result::fail (name + ": cannot create the folder (" + created.getErrorMessage() + ")");
        }
        location = target;   // hidden, beside the target, so that the final rename stays on one file system
    }

    std::unique_ptr<juce::AudioFormat> audioFormat;
    if (format == "flac")
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else if (format == "wav")
        audioFormat = std::make_unique<juce::WavAudioFormat>();
    else
        return juce::Result::fail (name + ": unsupported output format (name a .wav or .flac file)");

    temporary = std::make_unique<juce::TemporaryFile> (location, juce::TemporaryFile::useHiddenFile);
    TemporaryFiles::add (temporary->getFile());

    auto stream = std::make_unique<CheckedOutputStream> (temporary->getFile(), streamFailed);
    if (! stream->openedOk())
        return juce::Result::fail (name + ": cannot be written (" + stream->getErrorMessage() + ")");

    writer.reset (audioFormat->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitDepth, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail (name + ": " + audioFormat->getFormatName() + " cannot hold " +
                                   juce::String (bitDepth) + "-bit audio at " + juce::String (sampleRate) + " Hz");

    stream.release();   // now owned by the writer
    integers.resize ((size_t) numChannels);
    return juce::Result::ok();
}

bool OutputFile::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (writer == nullptr || writeFailed)
        return false;
    if (numSamples <= 0)
        return ! *streamFailed;

    if (writer->isFloatingPoint())
    {
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, numSamples))
            writeFailed = true;
    }
    else
    {
        std::vector<const int*> channels;
        for (int c = 0; c < numChannels; ++c)
        {
            auto& samples = integers[(size_t) c];
            samples.resize ((size_t) numSamples);
            const auto* source = buffer.getReadPointer (c);
            for (int i = 0; i < numSamples; ++i)
                samples[(size_t) i] = toLeftJustifiedInt (source[i], bitDepth);
            channels.push_back (samples.data());
        }
        channels.push_back (nullptr);
        if (! writer->write (channels.data(), numSamples))
            writeFailed = true;
    }

    return ! writeFailed && ! *streamFailed;
}

namespace
{
// A PICTURE block from its serialised body (type, MIME type, description, size, depth, colours, data).
FLAC__StreamMetadata* pictureFrom (const juce::MemoryBlock& body)
{
    juce::MemoryInputStream in (body, false);
    const auto readText = [&in] (juce::MemoryBlock& text)
    {
        const auto length = (juce::uint32) in.readIntBigEndian();
        if (length > (juce::uint64) in.getNumBytesRemaining())
            return false;
        in.readIntoMemoryBlock (text, (juce::int64) length);
        text.append ("", 1);
        return true;
    };

    auto* picture = FLAC__metadata_object_new (FLAC__METADATA_TYPE_PICTURE);
    if (picture == nullptr)
        return nullptr;
    juce::MemoryBlock mime, description, data;
    auto& p = picture->data.picture;
    p.type = (FLAC__StreamMetadata_Picture_Type) in.readIntBigEndian();
    auto ok = readText (mime) && readText (description);
    p.width = (FLAC__uint32) in.readIntBigEndian();
    p.height = (FLAC__uint32) in.readIntBigEndian();
    p.depth = (FLAC__uint32) in.readIntBigEndian();
    p.colors = (FLAC__uint32) in.readIntBigEndian();
    ok = ok && readText (data);
    ok = ok && FLAC__metadata_object_picture_set_mime_type (picture, static_cast<char*> (mime.getData()), true);
    ok = ok && FLAC__metadata_object_picture_set_description (picture, static_cast<FLAC__byte*> (description.getData()),
                                                              true);
    ok = ok && FLAC__metadata_object_picture_set_data (picture, static_cast<FLAC__byte*> (data.getData()),
                                                       (FLAC__uint32) data.getSize() - 1, true);
    if (! ok)
    {
        FLAC__metadata_object_delete (picture);
        return nullptr;
    }
    return picture;
}
}   // namespace

juce::Result OutputFile::addFlacMetadata()
{
    if (metadata.vorbisComments.isEmpty() && metadata.pictures.empty())
        return juce::Result::ok();

    const auto failed = juce::Result::fail (getDisplayName() + ": cannot add the FLAC comments and pictures");
    auto* chain = FLAC__metadata_chain_new();
    auto* iterator = FLAC__metadata_iterator_new();
    bool ok = chain != nullptr && iterator != nullptr &&
              FLAC__metadata_chain_read (chain, temporary->getFile().getFullPathName().toRawUTF8());
    if (ok)
    {
        // The encoder wrote a VORBIS_COMMENT block with its vendor string: the comments go into it, as a
        // stream holds at most one.
        FLAC__StreamMetadata* comments = nullptr;
        FLAC__metadata_iterator_init (iterator, chain);
        do
            if (FLAC__metadata_iterator_get_block_type (iterator) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
                comments = FLAC__metadata_iterator_get_block (iterator);
        while (comments == nullptr && FLAC__metadata_iterator_next (iterator));

        if (comments == nullptr)
        {
            FLAC__metadata_iterator_init (iterator, chain);   // at STREAMINFO
            comments = FLAC__metadata_object_new (FLAC__METADATA_TYPE_VORBIS_COMMENT);
            ok = comments != nullptr && FLAC__metadata_iterator_insert_block_after (iterator, comments);
        }
        for (const auto& comment : metadata.vorbisComments)
        {
            const auto utf8 = comment.toStdString();
            FLAC__StreamMetadata_VorbisComment_Entry entry{ (FLAC__uint32) utf8.size(),
                                                            (FLAC__byte*) const_cast<char*> (utf8.data()) };
            ok = ok && FLAC__metadata_object_vorbiscomment_append_comment (comments, entry, /* copy */ true);
        }

        for (const auto& body : metadata.pictures)
        {
            auto* picture = ok ? pictureFrom (body) : nullptr;
            ok = picture != nullptr && FLAC__metadata_iterator_insert_block_after (iterator, picture);
            if (! ok && picture != nullptr)
                FLAC__metadata_object_delete (picture);
        }
        ok = ok && FLAC__metadata_chain_write (chain, /* use padding */ false, /* keep the time */ false);
    }

    if (iterator != nullptr)
        FLAC__metadata_iterator_delete (iterator);
    if (chain != nullptr)
        FLAC__metadata_chain_delete (chain);
    return ok ? juce::Result::ok() : failed;
}

juce::Result OutputFile::addWavChunks()
{
    const auto chunks = RiffMetadata::write (metadata);
    if (chunks.isEmpty())
        return juce::Result::ok();

    const auto failed = juce::Result::fail (getDisplayName() + ": cannot add the metadata chunks");
    const auto file = temporary->getFile();
    juce::FileOutputStream out (file);   // positioned at the end
    if (out.failedToOpen())
        return failed;

    char head[4] = {};
    if (juce::FileInputStream in (file); in.failedToOpen() || in.read (head, 4) != 4)
        return failed;

    // The data chunk is the last one written; an odd-sized one is followed by its pad byte.
    if ((out.getPosition() & 1) != 0)
        out.writeByte (0);
    out.write (chunks.getData(), chunks.getSize());
    const auto riffSize = out.getPosition() - 8;

    if (std::memcmp (head, "RIFF", 4) == 0)
    {
        if (riffSize > 0xffffffffLL)
            return juce::Result::fail (getDisplayName() + ": the metadata chunks do not fit a RIFF file");
        out.setPosition (4);
        out.writeInt ((int) (juce::uint32) riffSize);
    }
    else
    {
        // RF64: the RIFF size lives in the ds64 chunk that follows the header.
        out.setPosition (20);
        out.writeInt64 (riffSize);
    }
    out.flush();
    return out.getStatus().wasOk() ? juce::Result::ok() : failed;
}

juce::Result OutputFile::commit (const std::atomic<bool>& stop)
{
    const auto name = getDisplayName();
    if (writer == nullptr)
        return juce::Result::fail (name + ": not open");

    writer.reset();   // finishes the header or the FLAC stream, and closes the file

    if (writeFailed || *streamFailed)
        return juce::Result::fail (name + ": writing failed (disk full or not writable?)");

    if (const auto added = format == "flac" ? addFlacMetadata() : addWavChunks(); added.failed())
        return added;

    if (writesStandardOutput())
        return StandardStreams::writeOutputFrom (temporary->getFile(), stop);

    if (! temporary->overwriteTargetFileWithTemporary())
        return juce::Result::fail (name + ": cannot be replaced");

    return juce::Result::ok();
}
