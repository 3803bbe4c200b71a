#include "FlacDecoder.h"

#include <FLAC/stream_decoder.h>

struct FlacDecoder::Callbacks
{
    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const samples[], void* client)
    {
        auto& self = *static_cast<FlacDecoder*> (client);
        const auto frames = (int) frame->header.blocksize;
        const auto channels = self.info.numChannels;
        if ((int) frame->header.channels != channels)
        {
            self.decodeError = true;
            self.decodeErrorText = "changes its channel count";
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        // Called only when everything decoded before has been handed out.
        self.pending.setSize (channels, frames, false, false, true);
        const auto scale = 1.0 / (double) (1u << (frame->header.bits_per_sample - 1));
        for (int c = 0; c < channels; ++c)
        {
            auto* out = self.pending.getWritePointer (c);
            for (int i = 0; i < frames; ++i)
                out[i] = (float) ((double) samples[c][i] * scale);
        }
        self.pendingStart = 0;
        self.pendingEnd = frames;
        self.framesDecoded += frames;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        auto& self = *static_cast<FlacDecoder*> (client);
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO)
        {
            const auto& streamInfo = block->data.stream_info;
            self.info.sampleRate = (double) streamInfo.sample_rate;
            self.info.numChannels = (int) streamInfo.channels;
            self.info.bitsPerSample = (int) streamInfo.bits_per_sample;
            self.info.lengthInFrames = streamInfo.total_samples > 0 ? (juce::int64) streamInfo.total_samples : -1;
        }
        else if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
        {
            const auto& vorbis = block->data.vorbis_comment;
            for (FLAC__uint32 i = 0; i < vorbis.num_comments; ++i)
                self.comments.add (
                    juce::String::fromUTF8 ((const char*) vorbis.comments[i].entry, (int) vorbis.comments[i].length));
        }
    }

    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client)
    {
        auto& self = *static_cast<FlacDecoder*> (client);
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
    if (decoder != nullptr)
        FLAC__stream_decoder_delete (handle (decoder));
}

juce::Result FlacDecoder::start (const juce::File& file)
{
    decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return juce::Result::fail ("cannot be decoded (out of memory)");

    FLAC__stream_decoder_set_md5_checking (handle (decoder), true);
    FLAC__stream_decoder_set_metadata_respond (handle (decoder), FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (FLAC__stream_decoder_init_file (handle (decoder), file.getFullPathName().toRawUTF8(), Callbacks::write,
                                        Callbacks::metadata, Callbacks::error,
                                        this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return juce::Result::fail ("cannot be read");

    if (! FLAC__stream_decoder_process_until_end_of_metadata (handle (decoder)) || decodeError || info.numChannels == 0)
        return juce::Result::fail ("not a valid FLAC file");

    if (info.sampleRate <= 0.0)
        return juce::Result::fail ("unsupported sample rate 0 Hz");
    return juce::Result::ok();
}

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

        if (ended)
            break;

        const auto ok = FLAC__stream_decoder_process_single (handle (decoder));
        if (decodeError)
            return fail (decodeErrorText);
        if (! ok)
            return fail ("cannot be decoded after " + juce::String (framesDecoded) + " frames");

        if (FLAC__stream_decoder_get_state (handle (decoder)) == FLAC__STREAM_DECODER_END_OF_STREAM)
        {
            ended = true;
            if (info.lengthInFrames >= 0 && framesDecoded != info.lengthInFrames)
                return fail ("damaged or truncated (ends after " + juce::String (framesDecoded) + " of " +
                             juce::String (info.lengthInFrames) + " frames)");
            if (! FLAC__stream_decoder_finish (handle (decoder)))
                return fail ("damaged (its audio does not match its MD5 signature)");
        }
    }
    return done;
}
