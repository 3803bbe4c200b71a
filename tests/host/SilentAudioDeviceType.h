#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace tarvo::test
{
/** A device type with two devices, "Silent A" and "Silent B", that open at once and never call back: a
    device manager with an open device, and another to change to, without any sound system. */
class SilentAudioDeviceType : public juce::AudioIODeviceType
{
public:
    SilentAudioDeviceType() : juce::AudioIODeviceType ("Silent") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Silent A", "Silent B" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override;
};
}   // namespace tarvo::test
