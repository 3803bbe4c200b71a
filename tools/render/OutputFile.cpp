/*
 * Writes audio as WAV or FLAC into a hidden temporary file, which takes the target's place only
 * once it is complete. open() settles the target and creates the temporary file and its writer,
 * write() feeds it blocks, and commit() closes the writer, adds the metadata to the finished file
 * and renames it, or hands it on for standard output. Metadata must therefore be set before
 * commit(). Stream failures travel through a flag shared with the stream, because the writer
 * destroys the stream before the final check. Without a successful rename, the destructor removes
 * the temporary file.
 */
#include "OutputFile.h"

#include "RawPath.h"
#include "RiffMetadata.h"
#include "StandardStreams.h"
#include "TemporaryFiles.h"

#include <FLAC/metadata.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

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
        // Buffered bytes may reach the disk only now, so the last chance to notice a full disk is
        // here, while the member stream still exists.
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
    // Only raises the flag: a later success does not clear an earlier failure.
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

namespace
{
std::unique_ptr<juce::AudioFormat> makeFormat (const juce::String& format)
{
    if (format == "flac")
        return std::make_unique<juce::FlacAudioFormat>();
    if (format == "wav")
        return std::make_unique<juce::WavAudioFormat>();
    return nullptr;
}

juce::Result cannotHold (const juce::String& name, const juce::AudioFormat& format, double rate, int bits)
{
    // Whole rates print without decimals: 44100 gives "44100", 22050.5 gives "22050.50".
    return juce::Result::fail (
        name + ": " + format.getFormatName() + " cannot hold " + juce::String (bits) + "-bit audio at " +
        (rate == std::floor (rate) ? juce::String ((juce::int64) rate) : juce::String (rate, 2)) + " Hz");
}
}   // namespace

// Lets JUCE itself judge the combination by creating a writer on a memory stream, so an impossible
// rate or bit depth is reported without touching the disk.
juce::Result OutputFile::checkFormat (const juce::String& name, const juce::String& format, double rate, int channels,
                                      int bits)
{
    auto audioFormat = makeFormat (format);
    if (audioFormat == nullptr)
        return juce::Result::fail (name + ": unsupported output format (name a .wav or .flac file)");
    auto memory = std::make_unique<juce::MemoryOutputStream>();
    std::unique_ptr<juce::AudioFormatWriter> probe (
        audioFormat->createWriterFor (memory.get(), rate, (unsigned int) channels, bits, {}, 0));
    // A null writer has not taken the stream, so the unique_ptr still deletes it on this path.
    if (probe == nullptr)
        return cannotHold (name, *audioFormat, rate, bits);
    memory.release();   // owned by the writer
    return juce::Result::ok();
}

OutputFile::OutputFile (const juce::File& t, const juce::String& f, double rate, int channels, int bits)
    : target (t), format (f), sampleRate (rate), numChannels (channels), bitDepth (bits)
{
}

OutputFile::~OutputFile()
{
    // Deleting the writer closes the file, so this comes before its name is removed.
    writer.reset();
    if (temporaryFile != juce::File())
    {
        TemporaryFiles::remove (temporaryFile);
        // After the rename the temporary name is gone. Standard output leaves committed false, so
        // its temporary file is unlinked here too.
        if (! committed)
            unlinkat (folder->descriptor(), temporaryName.c_str(), 0);
    }
}

void OutputFile::setMetadata (const AudioMetadata& m) { metadata = m; }

juce::String OutputFile::getDisplayName() const
{
    return writesStandardOutput() ? juce::String ("standard output") : target.getFullPathName();
}

juce::String OutputFile::formatForExtension (const juce::File& file)
{
    // JUCE compares extensions without regard to case, so "TAKE.WAV" matches as well.
    if (file.hasFileExtension ("wav"))
        return "wav";
    if (file.hasFileExtension ("flac"))
        return "flac";
    return {};
}

// Gives the sample as an integer in the top bits of an int, the layout JUCE's integer writers
// expect. At 16 bits, 0.5 becomes 16384 (0x4000) and is returned as 0x40000000.
int OutputFile::toLeftJustifiedInt (float sample, int bits) noexcept
{
    const auto scale = (double) (1 << (bits - 1));
    // Limiting to 2 on either side first keeps infinities and huge values finite; the clip to full
    // scale follows after rounding.
    const auto rounded = std::nearbyint (juce::jlimit (-2.0, 2.0, (double) sample) * scale);   // NaN stays NaN
    // The positive end is one step shorter: at 16 bits 1.0 rounds to 32768 and is held at 32767,
    // while -1.0 gives -32768. NaN differs from itself and becomes 0.
    const auto limited = rounded == rounded ? juce::jlimit (-scale, scale - 1.0, rounded) : 0.0;
    return (int) ((juce::uint32) (juce::int32) limited << (32 - bits));
}

juce::Result OutputFile::open()
{
    // Taken before a symbolic link is resolved, so the messages below name the path as it was
    // given.
    const auto name = getDisplayName();
    auto location = TemporaryFiles::folder();

    if (! writesStandardOutput())
    {
        const auto path = RawPath::toBytes (target);
        struct stat properties;
        // stat follows links, so a link to a folder is refused like the folder itself. When stat
        // fails, the target is treated as not there yet.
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
                target = juce::File (RawPath::fromBytes (resolved.c_str()));
        }

        // Another render of the same batch may create the folder at the same moment.
        location = target.getParentDirectory();
        const auto folderPath = RawPath::toBytes (location);
        std::error_code error;
        // create_directories also returns false when the folder already exists, so only a set
        // error counts, and even then a folder that is there after all is accepted.
        if (! std::filesystem::create_directories (folderPath, error) && error &&
            ! std::filesystem::is_directory (folderPath))
            return juce::Result::fail (name + ": cannot create the folder (" + juce::String (error.message()) + ")");
    }

    auto audioFormat = makeFormat (format);
    if (audioFormat == nullptr)
        return juce::Result::fail (name + ": unsupported output format (name a .wav or .flac file)");

    // Hidden, beside the target (so that the final rename stays on one file system), and short whatever the
    // target's name: a name of 255 bytes still has room for it. Created with the permissions of a new file.
    folder = std::make_unique<RawPath::Handle> (location, O_DIRECTORY | O_RDONLY);
    // The folder stays open for the object's life: creating, renaming and unlinking go through its
    // descriptor and so act on the same folder even if its path changes meanwhile.
    if (! folder->isOpen())
        return juce::Result::fail (name + ": cannot be written (" + juce::String (std::strerror (errno)) + ")");
    std::random_device random;
    for (int attempt = 0; attempt < 100 && temporaryFile == juce::File(); ++attempt)
    {
        // Two 32-bit draws form one 64-bit number: 1 and 2 give ".tarvo-100000002.tmp".
        const auto candidate = ".tarvo-" + juce::String::toHexString ((juce::int64) random() << 32 | random()) + ".tmp";
        // O_EXCL refuses a name that exists, even as a link. That case draws another name, up to
        // 100 times; any other error ends the attempt at once.
        const auto fd =
            openat (folder->descriptor(), candidate.toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            // Creating the file only reserves the name; the stream below opens it again by path.
            close (fd);
            temporaryName = candidate.toStdString();
            // JUCE opens files by path, so this one leads through the open descriptor, whatever
            // bytes the folder's real name holds. It is valid only while folder stays open.
            temporaryFile =
                juce::File ("/proc/self/fd/" + juce::String (folder->descriptor())).getChildFile (candidate);
            // Registered so that TemporaryFiles::deleteAll() can find it when a signal ends the
            // process without running destructors.
            TemporaryFiles::add (temporaryFile);
        }
        else if (errno != EEXIST)
        {
            return juce::Result::fail (name + ": cannot be written (" + juce::String (std::strerror (errno)) + ")");
        }
    }
    if (temporaryFile == juce::File())
        return juce::Result::fail (name + ": cannot be written (no free temporary name)");

    auto stream = std::make_unique<CheckedOutputStream> (temporaryFile, streamFailed);
    if (! stream->openedOk())
        return juce::Result::fail (name + ": cannot be written (" + stream->getErrorMessage() + ")");

    writer.reset (audioFormat->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitDepth, {}, 0));
    // The temporary file already exists here; the destructor removes it, as after any later
    // failure.
    if (writer == nullptr)
        return cannotHold (name, *audioFormat, sampleRate, bitDepth);

    stream.release();   // now owned by the writer
    // One conversion buffer per channel, kept between calls so that blocks of equal size need no
    // new allocation.
    integers.resize ((size_t) numChannels);
    return juce::Result::ok();
}

bool OutputFile::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    // After a failed write, later calls give up at once and commit() reports the failure.
    if (writer == nullptr || writeFailed)
        return false;
    if (numSamples <= 0)
        return ! *streamFailed;

    // A floating-point writer takes the samples as they are; the others need integers.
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
            // Taken after the resize, which may have moved the storage.
            channels.push_back (samples.data());
        }
        // JUCE finds the end of the channel list by this null pointer.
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
        // Read as unsigned and checked against what is left, so a damaged length such as
        // 0xffffffff is refused instead of allocated.
        const auto length = (juce::uint32) in.readIntBigEndian();
        if (length > (juce::uint64) in.getNumBytesRemaining())
            return false;
        in.readIntoMemoryBlock (text, (juce::int64) length);
        // The added zero ends the MIME type and description as C strings, and gives an empty field
        // a valid pointer.
        text.append ("", 1);
        return true;
    };

    auto* picture = FLAC__metadata_object_new (FLAC__METADATA_TYPE_PICTURE);
    if (picture == nullptr)
        return nullptr;
    juce::MemoryBlock mime, description, data;
    auto& p = picture->data.picture;
    p.type = (FLAC__StreamMetadata_Picture_Type) in.readIntBigEndian();
    // The fields must be read in exactly this order. After a bad length the remaining reads yield
    // meaningless values, but ok stays false and the picture is discarded.
    auto ok = readText (mime) && readText (description);
    p.width = (FLAC__uint32) in.readIntBigEndian();
    p.height = (FLAC__uint32) in.readIntBigEndian();
    p.depth = (FLAC__uint32) in.readIntBigEndian();
    p.colors = (FLAC__uint32) in.readIntBigEndian();
    ok = ok && readText (data);
    // The true arguments make libFLAC copy, since these blocks die on return.
    ok = ok && FLAC__metadata_object_picture_set_mime_type (picture, static_cast<char*> (mime.getData()), true);
    ok = ok && FLAC__metadata_object_picture_set_description (picture, static_cast<FLAC__byte*> (description.getData()),
                                                              true);
    // Leaves out the zero that readText added: 1000 bytes of image sit in a block of 1001.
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

// Edits the finished file through libFLAC's metadata chain: its blocks are read into memory,
// changed there and written back. The encoder must have closed the file first.
juce::Result OutputFile::addFlacMetadata()
{
    if (metadata.vorbisComments.isEmpty() && metadata.pictures.empty())
        return juce::Result::ok();

    const auto failed = juce::Result::fail (getDisplayName() + ": cannot add the FLAC comments and pictures");
    auto* chain = FLAC__metadata_chain_new();
    auto* iterator = FLAC__metadata_iterator_new();
    bool ok = chain != nullptr && iterator != nullptr &&
              FLAC__metadata_chain_read (chain, temporaryFile.getFullPathName().toRawUTF8());
    if (ok)
    {
        // The encoder wrote a VORBIS_COMMENT block with its vendor string: the comments go into it, as a
        // stream holds at most one.
        FLAC__StreamMetadata* comments = nullptr;
        FLAC__metadata_iterator_init (iterator, chain);
        // Stops on the comment block if there is one, so the pictures are inserted after it.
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
            // Borrows the string's bytes, which last only for this round of the loop; hence the
            // copy.
            FLAC__StreamMetadata_VorbisComment_Entry entry{ (FLAC__uint32) utf8.size(),
                                                            (FLAC__byte*) const_cast<char*> (utf8.data()) };
            ok = ok && FLAC__metadata_object_vorbiscomment_append_comment (comments, entry, /* copy */ true);
        }

        for (const auto& body : metadata.pictures)
        {
            // Once ok is false no further picture is built, and the null pointer keeps ok false to
            // the end.
            auto* picture = ok ? pictureFrom (body) : nullptr;
            ok = picture != nullptr && FLAC__metadata_iterator_insert_block_after (iterator, picture);
            // The chain takes ownership only when the insertion succeeds.
            if (! ok && picture != nullptr)
                FLAC__metadata_object_delete (picture);
        }
        // If the blocks outgrow their place, libFLAC writes a new file and renames it over the old
        // one, so later steps must go by name, not by a descriptor opened earlier.
        ok = ok && FLAC__metadata_chain_write (chain, /* use padding */ false, /* keep the time */ false);
    }

    if (iterator != nullptr)
        FLAC__metadata_iterator_delete (iterator);
    // Also frees the blocks the chain holds, including the comments and pictures inserted above.
    if (chain != nullptr)
        FLAC__metadata_chain_delete (chain);
    return ok ? juce::Result::ok() : failed;
}

// Appends the chunks behind the audio, then corrects the size in the header, which the writer
// filled in without them.
juce::Result OutputFile::addWavChunks()
{
    const auto chunks = RiffMetadata::write (metadata);
    if (chunks.isEmpty())
        return juce::Result::ok();

    const auto failed = juce::Result::fail (getDisplayName() + ": cannot add the metadata chunks");
    const auto file = temporaryFile;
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
    // The size leaves out the first 8 bytes, the chunk's name and the size field: a file of 1000
    // bytes records 992.
    const auto riffSize = out.getPosition() - 8;

    if (std::memcmp (head, "RIFF", 4) == 0)
    {
        // The field has 32 bits, and a larger size would wrap around.
        if (riffSize > 0xffffffffLL)
            return juce::Result::fail (getDisplayName() + ": the metadata chunks do not fit a RIFF file");
        out.setPosition (4);
        out.writeInt ((int) (juce::uint32) riffSize);
    }
    else
    {
        // RF64: the RIFF size lives in the ds64 chunk that follows the header.
        out.setPosition (20);
        // Offset 20 skips the 12-byte RF64 header and the 8-byte head of ds64.
        out.writeInt64 (riffSize);
    }
    // Brings out errors of buffered writes before the status is read.
    out.flush();
    return out.getStatus().wasOk() ? juce::Result::ok() : failed;
}

juce::Result OutputFile::commit (const std::atomic<bool>& stop)
{
    const auto name = getDisplayName();
    if (writer == nullptr)
        return juce::Result::fail (name + ": not open");

    writer.reset();   // finishes the header or the FLAC stream, and closes the file

    // Checked only now, since closing the writer may itself write and fail.
    if (writeFailed || *streamFailed)
        return juce::Result::fail (name + ": writing failed (disk full or not writable?)");

    // Done before the rename, so the target does not appear without its metadata.
    if (const auto added = format == "flac" ? addFlacMetadata() : addWavChunks(); added.failed())
        return added;

    if (writesStandardOutput())
        return StandardStreams::writeOutputFrom (temporaryFile, stop);

    // A file replaced keeps its permissions.
    const auto targetName = RawPath::toBytes (target.getFileName());
    struct stat existing;
    // With no existing target the first call fails and the new file keeps its own permissions. The
    // mask drops the file type: 0100640 becomes 0640.
    if (fstatat (folder->descriptor(), targetName.c_str(), &existing, 0) == 0 &&
        fchmodat (folder->descriptor(), temporaryName.c_str(), existing.st_mode & 07777, 0) != 0)
        return juce::Result::fail (name + ": cannot keep its permissions (" + juce::String (std::strerror (errno)) +
                                   ")");

    // Replaces the target in one step: other processes see the old file or the complete new one.
    if (renameat (folder->descriptor(), temporaryName.c_str(), folder->descriptor(), targetName.c_str()) != 0)
        return juce::Result::fail (name + ": cannot be replaced (" + juce::String (std::strerror (errno)) + ")");
    committed = true;

    return juce::Result::ok();
}
