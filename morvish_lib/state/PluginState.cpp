#include "state/PluginState.h"

#include "gui/PellarDefaultLookAndFeel.h"
#include "state/SerialiseDouble.h"
#include "state/ExoAudioProcessor.h"

namespace morvish
{
PluginState::PluginState (ExoAudioProcessor& owner)
    : processor (owner),
      dummyParameter (std::make_unique<ExoAudioParameter> ("dummy", "dum", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f)),
      lookAndFeel (std::make_unique<PellarDefaultLookAndFeel>())
{
    parameters.ensureStorageAllocated (300);
}

PluginState::~PluginState() = default;

void PluginState::addAudioParameter (ExoAudioParameter* parameter)
{
    processor.addParameter (parameter);
    parameters.add (parameter);
    parameter->addListener (this);
    parameterChanged (*parameter);
}

ExoAudioParameter* PluginState::getParameter (const juce::String& paramID) const
{
    for (auto* parameter : parameters)
        if (parameter->paramID == paramID)
            return parameter;

    return dummyParameter.get();
}

void PluginState::bindToFunction (juce::String paramID, ExoAudioParameter::Callback callback)
{
    auto* parameter = getParameter (paramID);
    parameter->addBoundFunction (callback);
    callback (parameter->getRangedValue());
}

void PluginState::addStringParameter (juce::String name, juce::String value)
{
    stringParameters.add (new StringParameter (name, value));
}

StringParameter* PluginState::findStringParameter (const juce::String& name) const
{
    for (auto* item : stringParameters)
        if (item->name == name)
            return item;

    return nullptr;
}

juce::XmlElement* PluginState::convertStateToXml()
{
    auto* xml = new juce::XmlElement ("PluginState");

    if (presetName.isNotEmpty())
        xml->setAttribute ("preset", presetName);
    if (bankName.isNotEmpty())
        xml->setAttribute ("bank", bankName);
    xml->setAttribute ("PresetVersion", presetVersion);

    for (auto* parameter : parameters)
        xml->setAttribute (parameter->paramID, serialiseDouble ((double) parameter->getValue()));

    for (auto* item : stringParameters)
        xml->setAttribute (item->identifier, item->value);

    return xml;
}

void PluginState::updateStateFromXML (juce::XmlElement* xml)
{
    if (xml == nullptr || ! xml->hasTagName ("PluginState"))
        return;

    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->beforePresetLoaded();

    presetName = xml->getStringAttribute ("preset");
    bankName = xml->getStringAttribute ("bank");
    loadedPresetVersion = xml->getStringAttribute ("PresetVersion").getIntValue();

    processor.suspendProcessing (true);

    for (auto* item : stringParameters)
    {
        item->value = xml->getStringAttribute (item->identifier, item->defaultValue);
        for (int i = item->listeners.size(); --i >= 0;)
            item->listeners.getUnchecked (i)->stringParameterChanged (item->name, item->value);
    }

    for (auto* parameter : parameters)
    {
        auto v = xml->hasAttribute (parameter->paramID)
                     ? (float) xml->getStringAttribute (parameter->paramID).getDoubleValue()
                     : parameter->getDefaultValue();
        if (loadedPresetVersion == 0)
            v = processor.LoadingOldParameterValueFromPreset (parameter->paramID, v);
        parameter->setValue (v);
    }

    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->presetLoaded();

    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withLatencyChanged (true)
                                     .withParameterInfoChanged (true)
                                     .withProgramChanged (true));
    processor.suspendProcessing (false);
}

void PluginState::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void PluginState::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void PluginState::parameterChanged (ExoAudioParameter&) {}

void PluginState::popupMenuResult (ExoAudioParameter& parameter, int itemId)
{
    if (itemId == 1)
    {
        midiLearnRequested = true;
        midiLearnParameter = &parameter;
    }
    else if (itemId == 2)
    {
        midiUnlearnRequested = true;
        midiLearnParameter = &parameter;
    }
}

void PluginState::setLookAndFeel (std::unique_ptr<juce::LookAndFeel> newLookAndFeel)
{
    lookAndFeel = std::move (newLookAndFeel);
}

} // namespace morvish
