/*
 * Opens RIFF, RF64 and BW64 WAV files and delivers their samples as floats. parse() walks the
 * chunks once to collect the format, the extent of the audio and the metadata, then puts the
 * stream back at the first sample. read() continues from there, so the stream position and
 * framesRead have to advance together. The format must be known before the data chunk, because the
 * data length is worked out in frames of blockAlign bytes. Sizes in the file are compared with the
 * bytes really there, and placeholder sizes mean "up to the end of the file".
 */
#include "WavDecoder.h"

#include "RiffMetadata.h"

#include <cstring>

namespace
{
constexpr int formatPcm = 1;
constexpr int formatFloat = 3;
constexpr int formatExtensible = 0xfffe;

// The sizes written by programs that could not seek back to fill them in: ffmpeg 0xffffffff, arecord
// 0x7fffffff, sox the whole frames below 0x7ffff000 (with its RIFF size 36 to 72 bytes more).
bool isPlaceholder (juce::uint64 size, int blockAlign)
{
    // Rounds 0x7ffff000 down to whole frames: for 6-byte frames 2147479552 becomes 2147479548.
    // blockAlign must not be zero.
    const auto soxSize = 0x7ffff000u / (juce::uint32) blockAlign * (juce::uint32) blockAlign;
    // The extra window of 0x100 bytes applies to a block size of 1, which is what dataLength()
    // passes to test the RIFF size, as that also covers the headers.
    return size == 0xffffffffu || size == 0x7fffffffu || size == soxSize ||
           (blockAlign == 1 && size > soxSize && size <= soxSize + 0x100);
}

// Packs the first character into the lowest byte, the way a little-endian read returns it: "RIFF"
// becomes 0x46464952.
juce::uint32 tag (const char* name)
{
    return (juce::uint32) (juce::uint8) name[0] | ((juce::uint32) (juce::uint8) name[1] << 8) |
           ((juce::uint32) (juce::uint8) name[2] << 16) | ((juce::uint32) (juce::uint8) name[3] << 24);
}

// The fmt chunk is 16, 18 or 40 bytes; a few writers append a little more. Anything far beyond is damage.
constexpr juce::int64 maxFormatChunkSize = 1024;
}   // namespace

std::unique_ptr<WavDecoder> WavDecoder::open (const juce::File& file, juce::String& error)
{
    std::unique_ptr<WavDecoder> decoder (new WavDecoder());
    if (const auto parsed = decoder->parse (file); parsed.failed())
    {
        error = parsed.getErrorMessage();
        return nullptr;
    }
    return decoder;
}

juce::Result WavDecoder::parse (const juce::File& file)
{
    if (const auto opened = openBuffered (file, stream); opened.failed())
        return opened;

    const auto fileSize = stream->getTotalLength();
    const auto riff = (juce::uint32) stream->readInt();
    const auto riffSize = (juce::uint32) stream->readInt();
    const auto isRf64 = riff == tag ("RF64") || riff == tag ("BW64");
    if ((riff != tag ("RIFF") && ! isRf64) || (juce::uint32) stream->readInt() != tag ("WAVE"))
        return juce::Result::fail (riff == tag ("RIFX") ? "big-endian WAV (RIFX) is not supported"
                                                        : "not a valid WAV file");

    juce::uint64 rf64DataSize = 0;
    bool haveFormat = false, haveData = false;
    while (stream->getPosition() + 8 <= fileSize)
    {
        char id[4];
        stream->read (id, 4);
        const auto idTag = juce::ByteOrder::littleEndianInt (id);
        // Going through uint32 keeps sizes of 2 GiB and more positive when they are widened to 64
        // bits.
        const juce::uint64 size = (juce::uint32) stream->readInt();
        const auto start = stream->getPosition();
        const auto available = (juce::uint64) (fileSize - start);

        // Only the first data chunk is used; a later one is stepped over like an unknown chunk.
        if (idTag == tag ("data") && ! haveData)
        {
            if (! haveFormat)
                return juce::Result::fail ("not a valid WAV file (no fmt chunk before the data)");

            dataStart = start;
            // In RF64 a size of 0xffffffff refers to the 64-bit size in ds64. If no ds64 came
            // before, that is still 0, and with a RIFF size of 0xffffffff dataLength() then takes
            // the rest of the file.
            const auto declared = isRf64 && size == 0xffffffffu ? rf64DataSize : size;
            const auto length = dataLength (declared, available, riffSize);
            if (length.failed())
                return length;
            haveData = true;
            // A data chunk read to the end of the file leaves nothing after it.
            if (placeholderSize || dataBytes >= available)
                break;
            // Chunks start at even offsets, so after 5 data bytes the next header is 6 bytes from
            // start. dataBytes is used because size may be only the RF64 marker.
            stream->setPosition (start + (juce::int64) dataBytes + (juce::int64) (dataBytes & 1));
            continue;
        }

        if (idTag == tag ("fmt "))
        {
            if (haveFormat)
            {
                metadata.notes.add ("has a second fmt chunk; the first is used");
            }
            else
            {
                // parseFormat() reads 16 bytes before it looks at the chunk size, so a smaller
                // chunk must be refused here.
                if (size < 16 || size > maxFormatChunkSize || size > available)
                    return juce::Result::fail ("not a valid WAV file (its fmt chunk claims " + juce::String (size) +
                                               " bytes)");
                if (const auto format = parseFormat ((juce::int64) size); format.failed())
                    return format;
                haveFormat = true;
            }
        }
        else if (idTag == tag ("ds64") && isRf64 && size >= 16 && size <= available)
        {
            stream->readInt64();   // RIFF size
            rf64DataSize = (juce::uint64) stream->readInt64();
        }
        else if (RiffMetadata::isMetadataChunk (id))
        {
            // id has no terminator, so its length is given. Trimming turns "cue " into "cue" for
            // the notes.
            const auto name = juce::String (juce::CharPointer_ASCII (id), 4).trimEnd();
            if (size > available)
                metadata.dropped.add ("its " + name + " chunk claims " + juce::String ((juce::int64) size) +
                                      " bytes, the file holds " + juce::String ((juce::int64) available));
            else if (size > RiffMetadata::maxChunkSize)
                metadata.dropped.add ("its " + name + " chunk of " + juce::String ((juce::int64) size) +
                                      " bytes, too large to carry");
            else
            {
                juce::MemoryBlock body;
                // A body that could not be read in full is left out, so the parsers see only
                // complete chunks.
                if (stream->readIntoMemoryBlock (body, (juce::int64) size) == size)
                    RiffMetadata::read (id, body, metadata);
            }
        }

        // A size past the end of the file leaves no next header to go to. Audio found earlier is
        // still used.
        if (size > available)
            break;
        // Counts from start, not from the current position, so a branch may read less than its
        // whole chunk or nothing of it.
        stream->setPosition (start + (juce::int64) size + (juce::int64) (size & 1));
    }

    if (! haveData)
        return juce::Result::fail (haveFormat ? "holds no audio (no data chunk)"
                                              : "not a valid WAV file (no fmt chunk)");

    // Integer division drops an incomplete last frame: 1003 bytes in 4-byte frames are 250 frames.
    info.lengthInFrames = (juce::int64) (dataBytes / (juce::uint64) blockAlign);
    // Has to wait until the walk is over, as cue chunks and labels can stand on either side of the
    // data and the length is settled only now.
    RiffMetadata::checkCuePoints (metadata, info.lengthInFrames);
    stream->setPosition (dataStart);
    return juce::Result::ok();
}

// Decides how many bytes to read and sets dataBytes, and placeholderSize when the header's size
// was never filled in. blockAlign must already be set, since both the messages and the placeholder
// test divide by it.
juce::Result WavDecoder::dataLength (juce::uint64 declared, juce::uint64 available, juce::uint32 riffSize)
{
    const auto frames = [this] (juce::uint64 size)
    { return juce::String ((juce::int64) (size / (juce::uint64) blockAlign)); };
    dataBytes = declared;
    if (declared > available)
    {
        if (isPlaceholder (declared, blockAlign))
        {
            placeholderSize = true;
        }
        else if (declared >= 0x7ffff000u)
        {
            // A size this large that is no known placeholder is still accepted, but with a note,
            // and the audio is read to the end of the file.
            metadata.notes.add ("is shorter than its header says (its data chunk promises " + frames (declared) +
                                " frames, the file holds " + frames (available) + "); read to its end");
        }
        else
        {
            // Below 0x7ffff000 the size is taken at its word: 1000 bytes promised and 600 present
            // is an error, not a shorter file.
            return juce::Result::fail ("damaged or truncated (its data chunk promises " + frames (declared) +
                                       " frames, the file holds " + frames (available) + ")");
        }
        dataBytes = available;
    }
    else if (declared == 0 && available > 0 && (riffSize == 0 || isPlaceholder (riffSize, 1)))
    {
        // A data size of zero means "unknown" only if the RIFF size was not filled in either. With
        // an ordinary RIFF size the chunk really is empty, and the bytes after it belong to other
        // chunks.
        placeholderSize = true;
        dataBytes = available;
    }
    return juce::Result::ok();
}

// Reads the fields in file order, so no read can be moved or left out, even where the value is not
// used. Members of info are set only after the checks have passed.
juce::Result WavDecoder::parseFormat (juce::int64 chunkSize)
{
    formatTag = (juce::uint16) stream->readShort();
    const auto channels = (juce::uint16) stream->readShort();
    const auto rate = (juce::uint32) stream->readInt();
    stream->readInt();   // bytes per second
    blockAlign = (juce::uint16) stream->readShort();
    const int bits = (juce::uint16) stream->readShort();

    auto validBits = bits;
    if (formatTag == formatExtensible)
    {
        if (chunkSize < 40)
            return juce::Result::fail ("not a valid WAV file (extensible fmt chunk of " + juce::String (chunkSize) +
                                       " bytes)");
        stream->readShort();   // extension size
        validBits = (juce::uint16) stream->readShort();
        stream->readInt();                                // channel mask
        formatTag = (juce::uint16) stream->readShort();   // the sub-format GUID begins with the format tag
        // Zero valid bits counts as not stated, and the full sample width is used instead.
        if (validBits == 0)
            validBits = bits;
    }

    if (channels == 0)
        return juce::Result::fail ("not a valid WAV file (no channels)");
    if (rate == 0 || rate > AudioDecoder::maxSampleRate)
        return juce::Result::fail ("unsupported sample rate " + juce::String (rate) + " Hz");
    if (formatTag != formatPcm && formatTag != formatFloat)
        return juce::Result::fail ("unsupported WAV encoding (format " +
                                   juce::String::toHexString (formatTag).paddedLeft ('0', 4) +
                                   "); only PCM and float can be read");

    // Rounds up to whole bytes: 12 bits take 2 bytes and 20 bits take 3.
    bytesPerSample = (bits + 7) / 8;
    const auto supported = formatTag == formatPcm ? (bits >= 1 && bits <= 32) : (bits == 32 || bits == 64);
    if (! supported || validBits > bits)
        return juce::Result::fail ("unsupported bit depth: " + juce::String (validBits) + "-bit " +
                                   (formatTag == formatPcm ? "integer" : "float"));
    // read() advances by bytesPerSample for each channel but reads blockAlign bytes per frame, so
    // the two must agree: 24-bit stereo needs 6. Since channels and sample size are above zero
    // here, this also rules out a blockAlign of zero, by which later code divides.
    if (blockAlign != channels * bytesPerSample)
        return juce::Result::fail ("not a valid WAV file (frames of " + juce::String (blockAlign) + " bytes for " +
                                   juce::String (channels) + " channels of " + juce::String (bits) + " bits)");

    info.sampleRate = (double) rate;
    info.numChannels = channels;
    // The reported depth can be smaller than the stored one, as with 24 valid bits in 32; decoding
    // goes by bytesPerSample.
    info.bitsPerSample = validBits;
    info.isFloat = formatTag == formatFloat;
    return juce::Result::ok();
}

// Writes from sample 0 of buffer and returns the frames delivered, fewer than numFrames when the
// audio runs out and 0 after that. Channels of buffer beyond the file's own are left as they were.
int WavDecoder::read (juce::AudioBuffer<float>& buffer, int numFrames)
{
    jassert (buffer.getNumChannels() >= info.numChannels && buffer.getNumSamples() >= numFrames);
    const auto channels = info.numChannels;
    int done = 0;

    // Allocated on the first read, after the caller has seen the header: about 256 kB whatever it claims.
    if (bytes == nullptr)
    {
        // A whole number of frames, so no frame is split between two reads: 6-byte frames give
        // 43690 of them, 262140 bytes.
        bytesSize = (size_t) blockAlign * (size_t) juce::jmax (1, 262144 / blockAlign);
        bytes.malloc (bytesSize);
    }

    while (done < numFrames && framesRead < info.lengthInFrames)
    {
        // The smallest of what is still asked for, what is left in the file and what the block
        // holds.
        const auto frames = (int) juce::jmin ((juce::int64) (numFrames - done), info.lengthInFrames - framesRead,
                                              (juce::int64) (bytesSize / (size_t) blockAlign));
        const auto wanted = frames * blockAlign;
        if (stream->read (bytes.get(), wanted) != wanted)
            return fail ("ends early, after " + juce::String (framesRead) + " of " +
                         juce::String (info.lengthInFrames) + " frames");

        const auto* p = reinterpret_cast<const juce::uint8*> (bytes.get());
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c, p += bytesPerSample)
            {
                float value = 0.0f;
                if (formatTag == formatFloat)
                {
                    if (bytesPerSample == 4)
                    {
                        const auto raw = juce::ByteOrder::littleEndianInt (p);
                        // Copies the bit pattern, since converting the integer would turn its
                        // numeric value into a float.
                        std::memcpy (&value, &raw, sizeof (value));
                    }
                    else
                    {
                        const auto raw = juce::ByteOrder::littleEndianInt64 (p);
                        double wide;
                        std::memcpy (&wide, &raw, sizeof (wide));
                        value = (float) wide;
                    }
                }
                else
                {
                    // Left-justified in a 32-bit word, then scaled by 2^-31: k / 2^(bits-1) exactly
                    // for up to 24 bits. 8-bit WAV is unsigned.
                    juce::uint32 word = 0;
                    // The last byte always lands in the top 8 bits. For 16 bits the shifts are 16
                    // and 24, so 0x4000 becomes 0x40000000 and comes out as 0.5.
                    for (int b = 0; b < bytesPerSample; ++b)
                        word |= (juce::uint32) p[b] << (8 * (4 - bytesPerSample + b));
                    // Flipping the top bit moves the unsigned midpoint to zero: 0x80 becomes 0,
                    // and 0xff becomes 0x7f000000, which is 127/128.
                    if (bytesPerSample == 1)
                        word ^= 0x80000000u;
                    value = (float) ((double) (juce::int32) word * (1.0 / 2147483648.0));
                }
                buffer.setSample (c, done + i, value);
            }

        // Both counters move only after a whole block is decoded: done places the next block in
        // buffer, framesRead carries over to the next call.
        done += frames;
        framesRead += frames;
    }

    return done;
}
