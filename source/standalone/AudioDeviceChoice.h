#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Which audio device the Standalone opens. At first start it prefers a running JACK server (PipeWire's
    JACK included), where nothing is connected by default, so its input plays at once; else ALSA with the
    input muted against feedback. A saved device that is gone, or a saved choice that opens nothing, falls
    back to JACK if a server runs, else ALSA, and the returned text says what happened. */
class AudioDeviceChoice
{
public:
    /** Reads the saved setup from the Standalone's settings; before its window (and devices) exist, a
        first start on a running JACK server is written into them: JACK, input not muted. */
    explicit AudioDeviceChoice (juce::PropertySet& settings);

    /** After JUCE opened the saved (or default) device: opens a fallback if the saved one is not open.
        Returns the text to show: empty when the saved or preferred device is playing. */
    juce::String recover (juce::AudioDeviceManager& devices) const;

    static bool isJackServerRunning();

private:
    static bool openDefaultOf (juce::AudioDeviceManager& devices, const juce::String& typeName);
    bool savedDeviceIsOpen (const juce::AudioDeviceManager& devices) const;
    juce::String describeSaved() const;

    juce::String savedType, savedOutput;
};
