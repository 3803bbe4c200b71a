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

    /** Tells the plug-in wrapper the current value of every parameter, for LV2 hosts only: JUCE's LV2
        wrapper forwards each as a patch:Set on its output port, the only way an LV2 host learns the values
        a restored state brought (the wrapper does not answer patch:Get). VST3 hosts read the values back
        after a restore themselves and would take a notification for a user edit. Not on the audio thread:
        the parameters' listener lists are locked. */
    void announceParameterValuesToHost();
    virtual float LoadingOldParameterValueFromPreset (juce::String paramID, float value);

    PluginState state;
    /** Held by every state call around what it reads or replaces of the state document's fields (names,
        string items, sections): hosts call the state functions from any thread, a save and a load at once
        among them. Taken before the callback lock, never by the audio thread. */
    juce::CriticalSection stateLock;
    /** The last editor size; 0 until an editor stores one. Read by the host's state thread. */
    std::atomic<int> uiWidth{ 0 };
    std::atomic<int> uiHeight{ 0 };

private:
    void rememberEditorSize (const juce::String& name, int size);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExoAudioProcessor)
};

}   // namespace morvish
