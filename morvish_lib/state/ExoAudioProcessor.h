#pragma once

#include "state/PluginState.h"
#include "state/StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace morvish
{
/** The framework's processor base: owns the PluginState, answers the channel and program questions,
    frames the state document for the host and provides the preset-load hooks. */
class ExoAudioProcessor : public juce::AudioProcessor, public PluginState::Listener
{
public:
    explicit ExoAudioProcessor (const BusesProperties& buses);
    ~ExoAudioProcessor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The document inside a state blob ("VC2!", length, UTF-8 text, zero), or null when there is none or
        it is not safe to parse. */
    static std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes);
    /** "VC2!" read as a little-endian integer. */
    static constexpr juce::uint32 blobMagic = StateBlob::magic;

    void presetLoaded() override;
    virtual float LoadingOldParameterValueFromPreset (juce::String paramID, float value);

    PluginState state;
    /** The last editor size; 0 until an editor stores one. Read by the host's state thread. */
    std::atomic<int> uiWidth { 0 };
    std::atomic<int> uiHeight { 0 };

private:
    void rememberEditorSize (const juce::String& name, int size);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExoAudioProcessor)
};

} // namespace morvish
