#include "state/AudioBufferSlot.h"

#include "state/StateText.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>

namespace morvish
{
namespace
{
juce::uint32 readLE32 (const juce::uint8* p) noexcept { return juce::ByteOrder::littleEndianInt (p); }

bool hasTag (const juce::uint8* p, const char* tag) noexcept { return std::memcmp (p, tag, 4) == 0; }

void appendLE32 (juce::MemoryOutputStream& out, size_t value) { out.writeInt ((int) (juce::uint32) value); }

// JUCE's WAV reader allocates metadata chunks at the size their headers claim and walks them without
// checking them against the stream. Only the format and the samples matter here: rebuild a file of just
// those two chunks, the samples cut to the bytes present. Returns an empty block for anything that is not a
// plain PCM or float RIFF file.
juce::MemoryBlock plainWavOf (const juce::MemoryBlock& wav)
{
    const auto* bytes = static_cast<const juce::uint8*> (wav.getData());
    const auto size = wav.getSize();

    if (size < 12 || ! hasTag (bytes, "RIFF") || ! hasTag (bytes + 8, "WAVE"))
        return {};

    const juce::uint8* format = nullptr;
    size_t formatLength = 0;

    for (size_t offset = 12; offset + 8 <= size;)
    {
        const auto* chunk = bytes + offset;
        const size_t length = readLE32 (chunk + 4);
        const auto available = size - offset - 8;

        if (hasTag (chunk, "fmt ") && format == nullptr)
        {
            if (length < 16 || length > 40 || length > available)
                return {};

            const auto tag = juce::ByteOrder::littleEndianShort (chunk + 8);
            if (tag != 1 && tag != 3 && tag != 0xfffe)
                return {};

            format = chunk + 8;
            formatLength = length;
        }
        else if (hasTag (chunk, "data"))
        {
            if (format == nullptr)
                return {};

            const auto dataLength = juce::jmin (length, available);
            juce::MemoryBlock plain;
            juce::MemoryOutputStream out (plain, false);
            out.write ("RIFF", 4);
            appendLE32 (out, 4 + 8 + formatLength + 8 + dataLength + (dataLength & 1));
            out.write ("WAVE", 4);
            out.write ("fmt ", 4);
            appendLE32 (out, formatLength);
            out.write (format, formatLength);
            out.write ("data", 4);
            appendLE32 (out, dataLength);
            out.write (chunk + 8, dataLength);
            if ((dataLength & 1) != 0)
                out.writeByte (0);
            out.flush();
            return plain;
        }

        offset += 8 + length + (length & 1);
    }

    return {};
}
}   // namespace

AudioBufferSlot::AudioBufferSlot (const juce::String& slotName) : name (slotName) {}

juce::MemoryBlock AudioBufferSlot::createWav() const
{
    juce::MemoryBlock wav;
    if (buffer == nullptr || buffer->getNumChannels() < 1 || buffer->getNumChannels() > maxChannels ||
        ! (sampleRate > 0.0 && sampleRate <= maxSampleRate))
        return wav;

    juce::WavAudioFormat format;
    auto stream = std::make_unique<juce::MemoryOutputStream> (wav, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer->getNumChannels(), 32, {}, 0));

    if (writer != nullptr)
    {
        stream.release();   // the writer owns it now
        writer->writeFromAudioSampleBuffer (*buffer, 0, buffer->getNumSamples());
        writer.reset();   // the header carries the final sizes only once the writer is closed
    }

    return wav;
}

juce::XmlElement* AudioBufferSlot::createXml() const
{
    const auto wav = createWav();
    if (wav.isEmpty())
        return nullptr;

    auto* xml = new juce::XmlElement (name);
    xml->setAttribute ("FileName", fileName);
    xml->setAttribute ("LoopStart", loopStart);
    xml->setAttribute ("LoopEnd", loopEnd);
    xml->setAttribute ("Length", length);
    xml->setAttribute ("AudioBuffer", wav.toBase64Encoding());
    return xml;
}

void AudioBufferSlot::loadFrom (const juce::XmlElement& root)
{
    auto* xml = findChildIgnoringCase (root, name);
    if (xml == nullptr)
    {
        buffer.reset();
        return;
    }

    juce::MemoryBlock wav;
    if (! decodeBase64Block (xml->getStringAttribute ("AudioBuffer"), wav))
        return;

    buffer.reset();
    readWav (wav, *xml);
}

void AudioBufferSlot::readWav (const juce::MemoryBlock& wav, const juce::XmlElement& xml)
{
    const auto plain = plainWavOf (wav);
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        plain.isEmpty() ? nullptr : format.createReaderFor (new juce::MemoryInputStream (plain, false), true));

    // Only JUCE's own WAV reader, on a layout its sample copy handles (a WAV holding Ogg data is handed to
    // another reader in builds that have one).
    const bool readable = reader != nullptr && reader->getFormatName() == format.getFormatName() &&
                          reader->numChannels >= 1 && reader->numChannels <= (unsigned int) maxChannels &&
                          reader->sampleRate > 0.0 && reader->sampleRate <= maxSampleRate &&
                          (reader->bitsPerSample == 8 || reader->bitsPerSample == 16 || reader->bitsPerSample == 24 ||
                           reader->bitsPerSample == 32) &&
                          (! reader->usesFloatingPointData || reader->bitsPerSample == 32);

    if (! readable)
    {
        length = 0;
        return;
    }

    // "Length" is outside input: never more samples than the WAV holds, which the decoded bytes bound.
    const auto available = juce::jmin (reader->lengthInSamples, (juce::int64) plain.getSize());
    length = (int) juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, available),
                                 (juce::int64) readIntAttribute (xml, "Length", 0));
    fileName = xml.getStringAttribute ("FileName");
    loopStart = readIntAttribute (xml, "LoopStart", 0);
    loopEnd = readIntAttribute (xml, "LoopEnd", length - 1);
    sampleRate = reader->sampleRate;

    buffer = std::make_unique<juce::AudioBuffer<float>> (2, length);
    buffer->clear();
    reader->read (buffer.get(), 0, length, 0, true, true);

    // A float WAV may carry NaN or infinity; nothing downstream should see them.
    for (int channel = 0; channel < buffer->getNumChannels(); ++channel)
    {
        auto* samples = buffer->getWritePointer (channel);
        for (int i = 0; i < length; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

}   // namespace morvish
