#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace morvish
{
/** Audio held in the state document: the samples embedded as a WAV file, with the name of the file they
    came from and loop points. Written only while it holds audio. */
class AudioBufferSlot
{
public:
    explicit AudioBufferSlot (const juce::String& slotName);

    /** The slot's element, or null when it holds no audio (or audio no WAV file can carry: no channels,
        more than maxChannels, a rate outside 0..maxSampleRate); the caller owns it. */
    juce::XmlElement* createXml() const;
    void loadFrom (const juce::XmlElement& root);

    /** The buffer as a WAV file: JUCE's WavAudioFormat at 32 bits (which this JUCE writes as float
        samples), no metadata. */
    juce::MemoryBlock createWav() const;

    juce::String name;
    juce::String fileName;
    int loopStart = 0;
    int loopEnd = 0;
    int length = 0;
    std::unique_ptr<juce::AudioBuffer<float>> buffer;
    double sampleRate = 44100.0;

    /** Files that JUCE's reader would read wrongly or not at all (too many channels for its frame buffer, an
        odd sample size, another codec inside) are refused; the slot then has no audio. */
    static constexpr int maxChannels = 64;
    /** Far above any real rate, and low enough that the header's bytes per second stay within an int
        (JUCE's writer converts rate times frame size to int without a check). */
    static constexpr double maxSampleRate = 4.0e6;

private:
    void readWav (const juce::MemoryBlock& wav, const juce::XmlElement& xml);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioBufferSlot)
};

}   // namespace morvish
