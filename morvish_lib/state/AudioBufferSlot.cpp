#include "state/AudioBufferSlot.h"

#include "state/StateText.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace morvish
{
AudioBufferSlot::AudioBufferSlot (const juce::String& slotName) : name (slotName) {}

juce::MemoryBlock AudioBufferSlot::createWav() const
{
    juce::MemoryBlock wav;
    if (buffer == nullptr)
        return wav;

    juce::WavAudioFormat format;
    auto stream = std::make_unique<juce::MemoryOutputStream> (wav, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer->getNumChannels(), 32, {}, 0));

    if (writer != nullptr)
    {
        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer (*buffer, 0, buffer->getNumSamples());
        writer.reset(); // the header carries the final sizes only once the writer is closed
    }

    return wav;
}

juce::XmlElement* AudioBufferSlot::createXml() const
{
    if (buffer == nullptr)
        return nullptr;

    auto* xml = new juce::XmlElement (name);
    xml->setAttribute ("FileName", fileName);
    xml->setAttribute ("LoopStart", loopStart);
    xml->setAttribute ("LoopEnd", loopEnd);
    xml->setAttribute ("Length", length);
    xml->setAttribute ("AudioBuffer", createWav().toBase64Encoding());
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
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (wav, false), true));

    // Only JUCE's own WAV reader, on a layout its sample copy handles (a WAV holding Ogg data is handed to
    // another reader in builds that have one).
    const bool readable = reader != nullptr && reader->getFormatName() == format.getFormatName()
                          && reader->numChannels >= 1 && reader->numChannels <= (unsigned int) maxChannels
                          && reader->sampleRate > 0.0 && std::isfinite (reader->sampleRate)
                          && (reader->bitsPerSample == 8 || reader->bitsPerSample == 16 || reader->bitsPerSample == 24
                              || reader->bitsPerSample == 32)
                          && (! reader->usesFloatingPointData || reader->bitsPerSample == 32);

    if (! readable)
    {
        length = 0;
        return;
    }

    // "Length" is outside input: never more samples than the WAV holds, which the decoded bytes bound.
    const auto available = juce::jmin (reader->lengthInSamples, (juce::int64) wav.getSize());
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

} // namespace morvish
