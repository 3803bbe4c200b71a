/*
 * Decodes a FLAC file to float samples by driving libFLAC one step at a time. open() creates the
 * object and start() finds the stream, gives libFLAC the opened FILE and runs it through the
 * metadata, which fills info and the tags. read() then hands out what lies in pending and asks
 * libFLAC for more only when that is used up. The callbacks run inside those libFLAC calls and
 * report back through the members, so read() looks at decodeError after each step.
 */
#include "FlacDecoder.h"

#include <FLAC/stream_decoder.h>
#include <cstdio>
#include <cstring>

struct FlacDecoder::Callbacks
{
    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const samples[], void* client)
    {
        auto& self = *static_cast<FlacDecoder*> (client);
        const auto frames = (int) frame->header.blocksize;
        const auto channels = self.info.numChannels;
        // pending and the copy in read() are sized by the channel count from STREAMINFO, so a
        // frame with fewer channels would make the loop below read past samples. The abort also
        // makes the processing call return false, but read() tests decodeError first and so
        // reports this text.
        if ((int) frame->header.channels != channels)
        {
            self.decodeError = true;
            self.decodeErrorText = "changes its channel count";
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        // Called only when everything decoded before has been handed out.
        self.pending.setSize (channels, frames, false, false, true);
        // Maps signed integers to -1..1: at 16 bits the factor is 1/32768, so -32768 becomes
        // exactly -1.0 and 32767 just under 1.0. The shifted 1 is unsigned because at 32 bits it
        // reaches 2147483648, which an int cannot hold.
        const auto scale = 1.0 / (double) (1u << (frame->header.bits_per_sample - 1));
        for (int c = 0; c < channels; ++c)
        {
            auto* out = self.pending.getWritePointer (c);
            for (int i = 0; i < frames; ++i)
                out[i] = (float) ((double) samples[c][i] * scale);
        }
        self.pendingStart = 0;
        self.pendingEnd = frames;
        // Counts frames decoded, not frames handed out; the error texts and the length check at
        // the end of the stream rely on it.
        self.framesDecoded += frames;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    // Runs while start() processes the metadata. libFLAC passes on only STREAMINFO by default; the
    // other two block types arrive because start() asks for them.
    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        auto& self = *static_cast<FlacDecoder*> (client);
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO)
        {
            const auto& streamInfo = block->data.stream_info;
            self.info.sampleRate = (double) streamInfo.sample_rate;
            self.info.numChannels = (int) streamInfo.channels;
            self.info.bitsPerSample = (int) streamInfo.bits_per_sample;
            // FLAC writes a total of 0 for an unknown length. It becomes -1 here, which makes
            // read() skip its length check and the error text leave out the "of N".
            self.info.lengthInFrames = streamInfo.total_samples > 0 ? (juce::int64) streamInfo.total_samples : -1;
        }
        else if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
        {
            const auto& vorbis = block->data.vorbis_comment;
            for (FLAC__uint32 i = 0; i < vorbis.num_comments; ++i)
                self.metadata.vorbisComments.add (
                    juce::String::fromUTF8 ((const char*) vorbis.comments[i].entry, (int) vorbis.comments[i].length));
        }
        else if (block->type == FLAC__METADATA_TYPE_PICTURE)
        {
            // Kept as the block's own bytes, to be written back unchanged.
            const auto& picture = block->data.picture;
            juce::MemoryOutputStream body;
            // Writes a field as the picture block stores it, a 32-bit big-endian length and then
            // the bytes: "image/png" becomes 00 00 00 09 and nine characters. The order of the
            // writes below is the block's own field order and must stay so.
            const auto text = [&body] (const char* s, size_t length)
            {
                body.writeIntBigEndian ((int) length);
                body.write (s, length);
            };
            body.writeIntBigEndian ((int) picture.type);
            text (picture.mime_type, std::strlen (picture.mime_type));
            text ((const char*) picture.description, std::strlen ((const char*) picture.description));
            body.writeIntBigEndian ((int) picture.width);
            body.writeIntBigEndian ((int) picture.height);
            body.writeIntBigEndian ((int) picture.depth);
            body.writeIntBigEndian ((int) picture.colors);
            text ((const char*) picture.data, picture.data_length);
            self.metadata.pictures.push_back (body.getMemoryBlock());
        }
    }

    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client)
    {
        auto& self = *static_cast<FlacDecoder*> (client);
        // Keeps the text of the first error only. One damaged spot can make libFLAC report several
        // errors in a row, and the first is nearest to the cause.
        if (! self.decodeError)
        {
            const auto* what = status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC            ? "lost sync"
                               : status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER         ? "bad frame header"
                               : status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH ? "checksum mismatch"
                                                                                                : "unreadable stream";
            self.decodeErrorText =
                "damaged or truncated (decoding stops after " + juce::String (self.framesDecoded) +
                (self.info.lengthInFrames >= 0 ? " of " + juce::String (self.info.lengthInFrames) : juce::String()) +
                " frames: " + what + ")";
        }
        self.decodeError = true;
    }
};

namespace
{
FLAC__StreamDecoder* handle (void* decoder) { return static_cast<FLAC__StreamDecoder*> (decoder); }
}   // namespace

juce::int64 FlacDecoder::findStreamStart (const juce::File& file)
{
    juce::FileInputStream stream (file);
    juce::uint8 head[10] = {};
    // Four bytes are enough to go on; whatever a shorter file does not fill stays zero from the
    // initialiser.
    if (stream.failedToOpen() || stream.read (head, 10) < 4)
        return -1;
    if (std::memcmp (head, "fLaC", 4) == 0)
        return 0;

    // An ID3v2 tag: a 10-byte header with its size in four 7-bit bytes, a 10-byte footer when flag 0x10 is set.
    if (std::memcmp (head, "ID3", 3) != 0 || ((head[6] | head[7] | head[8] | head[9]) & 0x80) != 0)
        return -1;
    // Each size byte carries seven bits, and the size excludes header and footer. Size bytes 0, 0,
    // 2, 1 mean 2 * 128 + 1 = 257, so the stream is expected at 267, or at 277 with a footer.
    const auto start = 10 +
                       (((juce::int64) head[6] << 21) | ((juce::int64) head[7] << 14) | ((juce::int64) head[8] << 7) |
                        (juce::int64) head[9]) +
                       ((head[5] & 0x10) != 0 ? 10 : 0);
    char marker[4] = {};
    // The tag alone proves nothing, as MP3 files begin with one too; only the marker right behind
    // it makes this a FLAC stream.
    if (stream.setPosition (start) && stream.read (marker, 4) == 4 && std::memcmp (marker, "fLaC", 4) == 0)
        return start;
    return -1;
}

// Returns null and sets error on failure; on success error is left as it was. A decoder that got
// only partly through start() is cleaned up by the destructor.
std::unique_ptr<FlacDecoder> FlacDecoder::open (const juce::File& file, juce::String& error)
{
    std::unique_ptr<FlacDecoder> decoder (new FlacDecoder());
    if (const auto started = decoder->start (file); started.failed())
    {
        error = started.getErrorMessage();
        return nullptr;
    }
    return decoder;
}

FlacDecoder::~FlacDecoder()
{
    // Deleting also finishes the decoder and closes the FILE it took over. The pointer is null
    // only when libFLAC could not allocate a decoder.
    if (decoder != nullptr)
        FLAC__stream_decoder_delete (handle (decoder));
}

juce::Result FlacDecoder::start (const juce::File& file)
{
    decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return juce::Result::fail ("cannot be decoded (out of memory)");

    // These settings must come before the initialisation, since libFLAC refuses them afterwards.
    // The MD5 result shows up only in the finish call in read().
    FLAC__stream_decoder_set_md5_checking (handle (decoder), true);
    FLAC__stream_decoder_set_metadata_respond (handle (decoder), FLAC__METADATA_TYPE_VORBIS_COMMENT);
    FLAC__stream_decoder_set_metadata_respond (handle (decoder), FLAC__METADATA_TYPE_PICTURE);
    // Read from the stream's start on: the decoder only ever reads on, so it need not know the offset.
    const auto streamStart = findStreamStart (file);
    if (streamStart < 0)
        return juce::Result::fail ("not a valid FLAC file");
    auto* input = std::fopen (file.getFullPathName().toRawUTF8(), "rb");
    if (input == nullptr)
        return juce::Result::fail ("cannot be read");
    // libFLAC has not taken the FILE over yet, so this path has to close it itself.
    if (fseeko (input, (off_t) streamStart, SEEK_SET) != 0)
    {
        std::fclose (input);
        return juce::Result::fail ("cannot be read");
    }
    // The decoder owns the FILE from here, also when its initialisation fails.
    if (FLAC__stream_decoder_init_FILE (handle (decoder), input, Callbacks::write, Callbacks::metadata,
                                        Callbacks::error, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return juce::Result::fail ("cannot be read");

    // The return value alone is not enough: the error callback may have fired during a call that
    // succeeded, and a channel count of 0 means no usable STREAMINFO came.
    if (! FLAC__stream_decoder_process_until_end_of_metadata (handle (decoder)) || decodeError || info.numChannels == 0)
        return juce::Result::fail ("not a valid FLAC file");

    if (info.sampleRate <= 0.0)
        return juce::Result::fail ("unsupported sample rate 0 Hz");
    return juce::Result::ok();
}

// Fills buffer from frame 0 and returns fewer than numFrames only at the end of the stream. Blocks
// and requests need not line up: with blocks of 4096, a read of 1000 leaves 3096 pending, and a
// following read of 4096 takes those and then 1000 from the next block.
int FlacDecoder::read (juce::AudioBuffer<float>& buffer, int numFrames)
{
    int done = 0;
    while (done < numFrames)
    {
        if (pendingStart < pendingEnd)
        {
            const auto n = juce::jmin (numFrames - done, pendingEnd - pendingStart);
            for (int c = 0; c < info.numChannels; ++c)
                buffer.copyFrom (c, done, pending, c, pendingStart, n);
            pendingStart += n;
            done += n;
            continue;
        }

        // Tested only once pending is drained, so the last block is handed out in full. Later
        // calls come straight here and return 0.
        if (ended)
            break;

        // One step may deliver no audio, for example at the end of the stream, so the loop checks
        // pending again instead of assuming a block.
        const auto ok = FLAC__stream_decoder_process_single (handle (decoder));
        if (decodeError)
            return fail (decodeErrorText);
        if (! ok)
            return fail ("cannot be decoded after " + juce::String (framesDecoded) + " frames");

        if (FLAC__stream_decoder_get_state (handle (decoder)) == FLAC__STREAM_DECODER_END_OF_STREAM)
        {
            ended = true;
            // Compared before the MD5 check so that a cut-off file gets the message with the frame
            // counts rather than the general one about its signature.
            if (info.lengthInFrames >= 0 && framesDecoded != info.lengthInFrames)
                return fail ("damaged or truncated (ends after " + juce::String (framesDecoded) + " of " +
                             juce::String (info.lengthInFrames) + " frames)");
            if (! FLAC__stream_decoder_finish (handle (decoder)))
                return fail ("damaged (its audio does not match its MD5 signature)");
        }
    }
    return done;
}
