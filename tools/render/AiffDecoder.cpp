/*
 * Turns an AIFF or AIFC file into float samples. open() walks the chunks once; on the way
 * parseCommon() fixes the sample encoding, the frame size and the length, and the walk ends with
 * the stream placed on the first sample. read() carries on from there in order and passes each
 * sample through decode(), so nothing else may move the stream between reads. Failures while
 * opening come back through open()'s error argument, later ones through getError().
 */
#include "AiffDecoder.h"

#include "RiffMetadata.h"

#include <cmath>
#include <cstring>

namespace
{
// Upper limits for the chunk bodies that are read whole into memory, since their sizes come from
// the file.
constexpr juce::uint64 maxCommonChunkSize = 1024;
constexpr juce::uint64 maxTextChunkSize = 1024 * 1024;

// Compares exactly four bytes, so id needs no terminator; case and trailing spaces count.
bool is (const char* id, const char* name) { return std::memcmp (id, name, 4) == 0; }

// The 80-bit IEEE extended sample rate; 0 for anything that is not a positive finite rate.
double readExtended (const juce::uint8* p)
{
    const auto exponent = ((p[0] & 0x7f) << 8) | p[1];
    juce::uint64 mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | p[2 + i];
    if ((p[0] & 0x80) != 0 || exponent == 0x7fff || mantissa == 0)
        return 0.0;
    // The exponent is biased by 16383, and the mantissa has its integer bit at bit 63. For 44100
    // Hz the exponent is 16398 and the mantissa 44100 << 48: 16398 - 16383 - 63 = -48 brings it
    // back to 44100.
    return std::ldexp ((double) mantissa, exponent - 16383 - 63);
}

float ulawToFloat (juce::uint8 code)
{
    // G.711 stores mu-law bytes inverted, and 0x84 is the bias added before encoding. Code 0xff
    // becomes 0 and gives 0x84 - 0x84 = 0; code 0x00 becomes 0xff and gives -((120 + 132) * 128 -
    // 132) = -32124.
    code = (juce::uint8) ~code;
    const int exponent = (code >> 4) & 7;
    const int magnitude = ((((code & 0x0f) << 3) + 0x84) << exponent) - 0x84;
    return (float) ((code & 0x80) != 0 ? -magnitude : magnitude) / 32768.0f;
}

float alawToFloat (juce::uint8 code)
{
    // A-law inverts every other bit. Exponent 0 is a linear segment; above it the leading bit
    // 0x100 is implied, and 8 is half a step. Code 0xd5 becomes 0x80 and gives +8, because here,
    // unlike in mu-law, a set sign bit means positive.
    code ^= 0x55;
    const int exponent = (code >> 4) & 7;
    int magnitude = (code & 0x0f) << 4;
    magnitude = exponent == 0 ? magnitude + 8 : (magnitude + 0x108) << (exponent - 1);
    return (float) ((code & 0x80) != 0 ? magnitude : -magnitude) / 32768.0f;
}

const char* infoIdForTextChunk (const char* id)
{
    if (is (id, "NAME"))
        return "INAM";
    if (is (id, "AUTH"))
        return "IART";
    if (is (id, "ANNO"))
        return "ICMT";
    if (is (id, "(c) "))
        return "ICOP";
    return nullptr;
}
}   // namespace

std::unique_ptr<AiffDecoder> AiffDecoder::open (const juce::File& file, juce::String& error)
{
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<AiffDecoder> decoder (new AiffDecoder());
    if (const auto parsed = decoder->parse (file); parsed.failed())
    {
        error = parsed.getErrorMessage();
        return nullptr;
    }
    return decoder;
}

juce::Result AiffDecoder::parse (const juce::File& file)
{
    if (const auto opened = openBuffered (file, stream); opened.failed())
        return opened;

    const auto fileSize = stream->getTotalLength();
    char head[12] = {};
    if (stream->read (head, 12) != 12 || ! is (head, "FORM") || ! (is (head + 8, "AIFF") || is (head + 8, "AIFC")))
        return juce::Result::fail ("not a valid AIFF file");
    const auto isAifc = is (head + 8, "AIFC");

    bool haveCommon = false;
    juce::int64 soundStart = -1;
    juce::uint64 soundBytes = 0;
    // A chunk header takes eight bytes; fewer left over at the end of the file are ignored.
    while (stream->getPosition() + 8 <= fileSize)
    {
        char id[4];
        stream->read (id, 4);
        // Without the unsigned cast a size of 2 GB or more would be sign-extended into a huge
        // 64-bit number.
        const juce::uint64 size = (juce::uint32) stream->readIntBigEndian();
        const auto start = stream->getPosition();
        const auto available = (juce::uint64) (fileSize - start);
        const auto name = juce::String (juce::CharPointer_ASCII (id), 4).trimEnd();

        // The first COMM and the first SSND count; a repeated one matches no branch and is
        // skipped.
        if (is (id, "COMM") && ! haveCommon)
        {
            // parseCommon() reads the first 18 bytes unchecked: 2 for channels, 4 for frames, 2
            // for bits and 10 for the rate.
            if (size < 18 || size > maxCommonChunkSize || size > available)
                return juce::Result::fail ("not a valid AIFF file (its COMM chunk claims " +
                                           juce::String ((juce::int64) size) + " bytes)");
            juce::MemoryBlock body;
            stream->readIntoMemoryBlock (body, (juce::int64) size);
            if (const auto common = parseCommon (body, isAifc); common.failed())
                return common;
            haveCommon = true;
        }
        else if (is (id, "SSND") && soundStart < 0)
        {
            // An SSND chunk cut short by the end of the file is accepted here with the bytes
            // present; the frame count check after the loop decides whether they are enough.
            const auto present = juce::jmin (size, available);
            if (present < 8)
                return juce::Result::fail ("damaged or truncated (its SSND chunk holds no sound data)");
            const auto offset = (juce::uint64) (juce::uint32) stream->readIntBigEndian();
            stream->readIntBigEndian();   // block size
            // Keeps the unsigned subtraction below from wrapping. With 108 bytes present and an
            // offset of 4, the sound starts 12 bytes into the body and 96 bytes remain.
            if (offset > present - 8)
                return juce::Result::fail ("damaged (its sound data starts " + juce::String ((juce::int64) offset) +
                                           " bytes into an SSND chunk of " + juce::String ((juce::int64) present - 8) +
                                           ")");
            soundStart = start + 8 + (juce::int64) offset;
            soundBytes = present - 8 - offset;
        }
        else if (const auto* infoId = infoIdForTextChunk (id))
        {
            // A damaged text chunk does not stop the audio from being read; it is only noted as
            // dropped.
            if (size > available || size > maxTextChunkSize)
                metadata.dropped.add ("its " + name + " chunk claims " + juce::String ((juce::int64) size) +
                                      " bytes, the file holds " + juce::String ((juce::int64) available));
            else
            {
                juce::MemoryBlock body;
                stream->readIntoMemoryBlock (body, (juce::int64) size);
                if (const auto text = RiffMetadata::decodeText (body.getData(), body.getSize()); text.isNotEmpty())
                    metadata.info.emplace_back (infoId, text);
            }
        }

        if (size > available)
            break;
        // Chunks are padded to an even length that the size leaves out: a size of 5 advances by 6.
        // The seek counts from the chunk's start, so it does not matter how much of the body was
        // read.
        stream->setPosition (start + (juce::int64) size + (juce::int64) (size & 1));
    }

    if (! haveCommon)
        return juce::Result::fail ("not a valid AIFF file (no COMM chunk)");
    if (soundStart < 0)
    {
        // A file of zero frames may leave out its SSND chunk.
        if (info.lengthInFrames == 0)
            soundStart = fileSize;
        else
            return juce::Result::fail ("holds no audio (no SSND chunk)");
    }

    // Done after the loop because COMM may follow SSND. blockAlign cannot be 0 here: parseCommon()
    // refuses zero channels, and each encoding sets at least one byte per sample. An incomplete
    // last frame is not counted.
    const auto framesPresent = (juce::int64) (soundBytes / (juce::uint64) blockAlign);
    if (info.lengthInFrames > framesPresent)
        return juce::Result::fail ("damaged or truncated (its header promises " + juce::String (info.lengthInFrames) +
                                   " frames, the file holds " + juce::String (framesPresent) + ")");

    // The walk has moved past the sound data, and read() starts wherever the stream stands.
    stream->setPosition (soundStart);
    return juce::Result::ok();
}

juce::Result AiffDecoder::parseCommon (const juce::MemoryBlock& body, bool isAifc)
{
    const auto* p = static_cast<const juce::uint8*> (body.getData());
    const auto channels = (int) juce::ByteOrder::bigEndianShort (p);
    const auto frames = (juce::int64) juce::ByteOrder::bigEndianInt (p + 2);
    const auto bits = (int) juce::ByteOrder::bigEndianShort (p + 6);
    const auto rate = readExtended (p + 8);

    char compression[5] = "NONE";
    juce::String compressionName;
    if (isAifc)
    {
        if (body.getSize() < 22)
            return juce::Result::fail ("not a valid AIFF file (its AIFC COMM chunk holds no compression type)");
        std::memcpy (compression, p + 18, 4);
        if (body.getSize() > 22)
        {
            // The name is a length byte followed by its text; the length is cut to what the body
            // holds.
            const auto length = juce::jmin ((size_t) p[22], body.getSize() - 23);
            compressionName = RiffMetadata::decodeText (p + 23, length);
        }
    }

    if (channels == 0)
        return juce::Result::fail ("not a valid AIFF file (no channels)");
    // Refuses both the 0 that readExtended() returns for an unusable rate and the infinity a very
    // large exponent produces.
    if (! (rate > 0.0 && rate <= AudioDecoder::maxSampleRate))
        return juce::Result::fail ("unsupported sample rate " + juce::String (rate) + " Hz");

    const auto integer = [&] (Encoding e) -> juce::Result
    {
        if (bits < 1 || bits > 32)
            return juce::Result::fail ("unsupported bit depth: " + juce::String (bits) + "-bit integer");
        encoding = e;
        // Samples fill whole bytes: 12 bits take 2 bytes, 20 bits take 3.
        bytesPerSample = (bits + 7) / 8;
        info.bitsPerSample = bits;
        return juce::Result::ok();
    };

    juce::Result chosen = juce::Result::ok();
    const juce::String type (compression, 4);
    if (type == "NONE" || type == "twos" || type == "in24" || type == "in32")
        chosen = integer (Encoding::bigEndianInt);
    else if (type == "sowt")
        chosen = integer (Encoding::littleEndianInt);
    else if (type == "raw ")
        chosen = integer (Encoding::unsignedInt);
    else if (type == "fl32" || type == "FL32")
    {
        encoding = Encoding::float32;
        bytesPerSample = 4;
        info.bitsPerSample = 32;
        info.isFloat = true;
    }
    else if (type == "fl64" || type == "FL64")
    {
        encoding = Encoding::float64;
        bytesPerSample = 8;
        info.bitsPerSample = 64;
        info.isFloat = true;
    }
    else if (type == "ulaw" || type == "ULAW" || type == "alaw" || type == "ALAW")
    {
        encoding = type.equalsIgnoreCase ("ulaw") ? Encoding::ulaw : Encoding::alaw;
        bytesPerSample = 1;
        // The depth after expansion; one byte per sample is stored.
        info.bitsPerSample = 16;
    }
    else
    {
        return juce::Result::fail ("unsupported AIFC compression \"" + type.trimEnd() + "\"" +
                                   (compressionName.isNotEmpty() ? " (" + compressionName + ")" : juce::String()) +
                                   "; PCM, float, ulaw and alaw can be read");
    }
    if (chosen.failed())
        return chosen;

    blockAlign = channels * bytesPerSample;
    info.sampleRate = rate;
    info.numChannels = channels;
    info.lengthInFrames = frames;
    return juce::Result::ok();
}

float AiffDecoder::decode (const juce::uint8* p) const noexcept
{
    switch (encoding)
    {
        case Encoding::float32:
        {
            const auto raw = juce::ByteOrder::bigEndianInt (p);
            float value;
            std::memcpy (&value, &raw, sizeof (value));
            return value;
        }
        case Encoding::float64:
        {
            const auto raw = juce::ByteOrder::bigEndianInt64 (p);
            double value;
            std::memcpy (&value, &raw, sizeof (value));
            return (float) value;
        }
        case Encoding::ulaw:
            return ulawToFloat (*p);
        case Encoding::alaw:
            return alawToFloat (*p);
        case Encoding::bigEndianInt:
        case Encoding::littleEndianInt:
        case Encoding::unsignedInt:
            break;
    }

    // Left-justified in a 32-bit word, then scaled by 2^-31, as the WAV reader does.
    juce::uint32 word = 0;
    for (int b = 0; b < bytesPerSample; ++b)
    {
        const auto byte = encoding == Encoding::littleEndianInt ? p[bytesPerSample - 1 - b] : p[b];
        // The most significant byte goes to the top whatever the depth, so one scale serves all:
        // 16-bit 0x4000 becomes 0x40000000, which is 0.5.
        word |= (juce::uint32) byte << (8 * (3 - b));
    }
    // Unsigned samples have their midpoint at 0x80; flipping the top bit turns 0x80 into 0 and
    // 0x00 into -1.0.
    if (encoding == Encoding::unsignedInt)
        word ^= 0x80000000u;
    return (float) ((double) (juce::int32) word * (1.0 / 2147483648.0));
}

int AiffDecoder::read (juce::AudioBuffer<float>& buffer, int numFrames)
{
    jassert (buffer.getNumChannels() >= info.numChannels && buffer.getNumSamples() >= numFrames);
    if (bytes == nullptr)
    {
        // A whole number of frames within 256 kB, but at least one: with 6 bytes per frame, 43690
        // frames or 262140 bytes.
        bytesSize = (size_t) blockAlign * (size_t) juce::jmax (1, 262144 / blockAlign);
        bytes.malloc (bytesSize);
    }

    int done = 0;
    while (done < numFrames && framesRead < info.lengthInFrames)
    {
        const auto frames = (int) juce::jmin ((juce::int64) (numFrames - done), info.lengthInFrames - framesRead,
                                              (juce::int64) (bytesSize / (size_t) blockAlign));
        const auto wanted = frames * blockAlign;
        // A short read returns -1 even if earlier passes of this loop have already filled part of
        // the buffer.
        if (stream->read (bytes.get(), wanted) != wanted)
            return fail ("ends early, after " + juce::String (framesRead) + " of " +
                         juce::String (info.lengthInFrames) + " frames");

        const auto* p = reinterpret_cast<const juce::uint8*> (bytes.get());
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < info.numChannels; ++c, p += bytesPerSample)
                buffer.setSample (c, done + i, decode (p));

        done += frames;
        framesRead += frames;
    }
    return done;
}
