#include "state/ExoAudioProcessor.h"

#include "state/StateBlob.h"
#include "state/StateText.h"

namespace morvish
{
ExoAudioProcessor::ExoAudioProcessor (const BusesProperties& buses) : juce::AudioProcessor (buses), state (*this)
{
    state.addListener (this);
}

ExoAudioProcessor::~ExoAudioProcessor()
{
    // JUCE's wrappers destroy the processor on the message thread or under its lock (the LV2 one through its
    // guard): no refresh or timer callback is running now, and after this none is left to run. (A VST3 host
    // that releases the component before the controller has the controller delete it without the lock.)
    state.stopMessageThreadWork();
    state.removeListener (this);
}

int ExoAudioProcessor::getNumPrograms() { return 1; }
int ExoAudioProcessor::getCurrentProgram() { return 0; }
void ExoAudioProcessor::setCurrentProgram (int) {}

const juce::String ExoAudioProcessor::getProgramName (int)
{
    // Hosts and validators reject a program without a name.
    const juce::ScopedLock lock (stateLock);
    return state.presetName.isNotEmpty() ? state.presetName : juce::String ("Init");
}

void ExoAudioProcessor::changeProgramName (int, const juce::String&) {}

const juce::String ExoAudioProcessor::getInputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

const juce::String ExoAudioProcessor::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

bool ExoAudioProcessor::isInputChannelStereoPair (int) const { return true; }
bool ExoAudioProcessor::isOutputChannelStereoPair (int) const { return true; }

void ExoAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);
    std::unique_ptr<juce::XmlElement> xml (state.convertStateToXml());
    copyXmlToBinary (*xml, destData);

    // Recorded after the blob is complete: the size stored now travels with the next save.
    if (uiWidth.load() > 0)
    {
        rememberEditorSize ("UIWidth", uiWidth.load());
        rememberEditorSize ("UIHeight", uiHeight.load());
    }
}

void ExoAudioProcessor::rememberEditorSize (const juce::String& name, int size)
{
    if (auto* item = state.findStringParameter (name))
        item->value = juce::String (size);
    else
        state.addStringParameter (name, juce::String (size));
}

std::unique_ptr<juce::XmlElement> ExoAudioProcessor::parseStateBlob (const void* data, int sizeInBytes)
{
    return StateBlob::parse (data, sizeInBytes);
}

void ExoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Parsed, the sequencer's list included, before any lock: the audio thread never waits for a parse,
    // only for the load itself. The steps it replaces are deleted after the lock, too.
    const auto xml = parseStateBlob (data, sizeInBytes);
    juce::OwnedArray<SequencerStep> steps;
    if (xml != nullptr)
        steps = SequencerSteps::readSteps (*xml);

    {
        const juce::ScopedLock lock (stateLock);
        {
            const juce::ScopedLock audioLock (getCallbackLock());
            state.updateStateFromXML (xml.get(), steps);
        }

        auto* width = state.findStringParameter ("UIWidth");
        auto* height = state.findStringParameter ("UIHeight");
        uiWidth.store (width != nullptr ? parseInteger (width->value) : 0);
        uiHeight.store (height != nullptr ? parseInteger (height->value) : 0);
    }

    announceParameterValuesToHost();
}

void ExoAudioProcessor::announceParameterValuesToHost()
{
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* parameter : state.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void ExoAudioProcessor::presetLoaded() {}

float ExoAudioProcessor::LoadingOldParameterValueFromPreset (juce::String, float value) { return value; }

}   // namespace morvish
