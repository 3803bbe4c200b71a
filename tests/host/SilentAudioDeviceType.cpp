/*
 * Gives a juce::AudioDeviceManager devices it can open, start and switch between without sound
 * hardware. The type checks a requested name against its fixed list and makes a device carrying
 * that name, which is also how a device is later found in the list again. A device keeps nothing
 * but its channel masks and two flags; rate, buffer size and latencies are constants.
 */
#include "host/SilentAudioDeviceType.h"

namespace tarvo::test
{
namespace
{
// Opens and closes without a sound system; started, it never calls back: the tests only need it open.
class SilentDevice : public juce::AudioIODevice
{
public:
    explicit SilentDevice (const juce::String& deviceName) : juce::AudioIODevice (deviceName, "Silent") {}

    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "in 1", "in 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }
    // The requested rate and buffer size are ignored: the device reports 48000 Hz and 256 samples
    // whatever was asked. The empty string means success.
    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override
    {
        activeInputs = inputs;
        activeOutputs = outputs;
        opened = true;
        return {};
    }
    // Closing also ends playing, so a closed device never reports that it plays.
    void close() override { opened = playing = false; }
    bool isOpen() override { return opened; }
    // The callback is neither kept nor told of the start.
    void start (juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::BigInteger activeInputs, activeOutputs;
    bool opened = false, playing = false;
};
}   // namespace

int SilentAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // A null device gives -1, and so does a name that is not in the list.
    return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
}

juce::AudioIODevice* SilentAudioDeviceType::createDevice (const juce::String& outputName, const juce::String& inputName)
{
    // The output name decides; the input name counts only when the output is empty.
    const auto chosen = outputName.isNotEmpty() ? outputName : inputName;
    // The caller owns the new device. An unknown name gives nullptr.
    return getDeviceNames (false).contains (chosen) ? new SilentDevice (chosen) : nullptr;
}
}   // namespace tarvo::test
