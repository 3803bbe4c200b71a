/*
 * Gathers what a preset holds, from parameters and envelopes to the matrix and the sequencer,
 * writes it as one PluginState element and loads it back. Both directions walk the same lists, so
 * a part has to be registered before a load can reach it. A load calls beforePresetLoaded,
 * suspends processing while the parts change, and calls presetLoaded before it resumes. The
 * settings file, the look and feel and MIDI learn requests are handled here too.
 */
#include "state/PluginState.h"

#include "gui/PellarDefaultLookAndFeel.h"
#include "state/ExoAudioProcessor.h"
#include "state/ListenerCalls.h"
#include "state/SerialiseDouble.h"
#include "state/SettingsFile.h"
#include "state/StateText.h"

#include <cmath>

namespace morvish
{
// productFolder copies makerFolder, so makerFolder has to be declared first in the class: members
// are initialised in declaration order.
PluginState::PluginState (ExoAudioProcessor& owner)
    : makerFolder (getDefaultMakerFolder()), productFolder (makerFolder), processor (owner),
      dummyParameter (std::make_unique<ExoAudioParameter> ("dummy", "dum", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f)),
      lookAndFeel (std::make_unique<PellarDefaultLookAndFeel>())
{
    parameters.ensureStorageAllocated (300);
}

PluginState::~PluginState() = default;

// The processor takes ownership of the parameter; the pointer kept here must not delete it.
void PluginState::addAudioParameter (ExoAudioParameter* parameter)
{
    processor.addParameter (parameter);
    parameters.add (parameter);
    parameter->addListener (this);
    controlRefresh.add (*parameter);
    parameterChanged (*parameter);
}

// tempo starts its timer when constructed and nothing here restarts it, so this belongs at the end
// of the owner's life, as in its destructor.
void PluginState::stopMessageThreadWork()
{
    controlRefresh.stop();
    tempo.stopTimer();
}

// An unknown ID gives the dummy parameter, not null, so callers need no check, but a misspelled ID
// binds to or reads the dummy without any sign.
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
    // Called once right away, so the target has the current value before the first change.
    callback (parameter->getRangedValue());
}

void PluginState::addStringParameter (juce::String name, juce::String value)
{
    stringParameters.add (new StringParameter (name, value));
}

// Unlike getParameter, this gives null for an unknown name; rememberEditorSize relies on that to
// add the item.
StringParameter* PluginState::findStringParameter (const juce::String& name) const
{
    for (auto* item : stringParameters)
        if (item->name == name)
            return item;

    return nullptr;
}

// The caller owns the result. Parameter IDs, string identifiers, rack names and array names become
// attributes of this one root, beside preset, bank and PresetVersion, so they must all differ:
// setting a name again replaces the earlier value.
juce::XmlElement* PluginState::convertStateToXml()
{
    auto* xml = new juce::XmlElement ("PluginState");

    for (auto* slot : audioBufferSlots)
        if (auto* child = slot->createXml())
            xml->addChildElement (child);

    // An empty name is left out and reads back as empty.
    if (presetName.isNotEmpty())
        xml->setAttribute ("preset", presetName);
    if (bankName.isNotEmpty())
        xml->setAttribute ("bank", bankName);
    xml->setAttribute ("PresetVersion", presetVersion);

    for (auto* parameter : parameters)
        xml->setAttribute (parameter->paramID, serialiseDouble ((double) parameter->getValue()));

    for (auto* envelope : envelopes)
        xml->addChildElement (envelope->createXml());

    for (auto* item : stringParameters)
        xml->setAttribute (item->identifier, item->value);

    for (auto* rack : rackOrders)
        rack->writeTo (*xml);

    for (auto* slot : wavetableSlots)
        slot->writeTo (*xml);

    if (matrix != nullptr)
        xml->addChildElement (matrix->getStateAsXml());

    xml->addChildElement (sequencer.createXml());

    for (auto* array : floatArrays)
        xml->setAttribute (array->name, array->getAsString());

    for (auto* group : floatArrayGroups)
        xml->addChildElement (group->createXml());

    return xml;
}

namespace
{
// Hosts must only ever see normalised values: what a document holds is outside input.
float toNormalisedValue (double value, float fallback)
{
    // 1.7 becomes 1 and -0.2 becomes 0, but an infinite value or NaN gives the fallback.
    return std::isfinite (value) ? (float) juce::jlimit (0.0, 1.0, value) : fallback;
}
}   // namespace

void PluginState::updateStateFromXML (juce::XmlElement* xml)
{
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PluginState"))
        return;

    callNewestFirst (listeners, [] (Listener& l) { l.beforePresetLoaded(); });

    presetName = xml->getStringAttribute ("preset");
    bankName = xml->getStringAttribute ("bank");
    loadedPresetVersion = readIntAttribute (*xml, "PresetVersion", 0);

    // This is a flag, not a count: a return added between here and the end would leave processing
    // suspended.
    processor.suspendProcessing (true);

    for (auto* slot : audioBufferSlots)
        slot->loadFrom (*xml);

    for (auto* envelope : envelopes)
        envelope->loadFrom (*xml);

    for (auto* item : stringParameters)
    {
        item->value = xml->getStringAttribute (item->identifier, item->defaultValue);
        callNewestFirst (item->listeners,
                         [item] (StringParameter::Listener& l) { l.stringParameterChanged (item->name, item->value); });
    }

    for (auto* rack : rackOrders)
        rack->loadFrom (*xml);

    if (matrix != nullptr)
        matrix->loadFrom (*xml);

    // A parameter the document lacks goes to its default, so nothing of the previous preset stays
    // in it.
    for (auto* parameter : parameters)
    {
        const auto fallback = parameter->getDefaultValue();
        auto v = xml->hasAttribute (parameter->paramID)
                     ? toNormalisedValue (xml->getStringAttribute (parameter->paramID).getDoubleValue(), fallback)
                     : fallback;

        // The hook gets the normalised value, and its result is limited again because a subclass
        // can override it.
        if (loadedPresetVersion == 0)
            v = toNormalisedValue ((double) processor.LoadingOldParameterValueFromPreset (parameter->paramID, v),
                                   fallback);

        parameter->setValue (v);
    }

    if (! keepSequencerOnLoad)
        sequencer.loadFrom (*xml);

    for (auto* slot : wavetableSlots)
        slot->loadFrom (*xml, productFolder, preferExpansionFolder);

    // An absent array gives an empty text, which setFromString ignores, so the array keeps its
    // values instead of going to a default.
    for (auto* array : floatArrays)
        array->setFromString (xml->getStringAttribute (array->name));

    for (auto* group : floatArrayGroups)
        group->loadFrom (*xml);

    callNewestFirst (listeners, [] (Listener& l) { l.presetLoaded(); });

    // The program counts as changed because getProgramName answers with presetName.
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails()
                                     .withLatencyChanged (true)
                                     .withParameterInfoChanged (true)
                                     .withProgramChanged (true));
    processor.suspendProcessing (false);
}

// The environment variable counts only when it holds an absolute path. On macOS the common data
// folder is /Library, hence the Application Support step.
juce::File PluginState::getDefaultMakerFolder()
{
    const auto overridden = juce::SystemStats::getEnvironmentVariable (makerFolderVariable, {});
    if (overridden.isNotEmpty() && juce::File::isAbsolutePath (overridden))
        return juce::File (overridden);

    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Morvish Audio");
}

void PluginState::saveSettingsFile (juce::XmlElement* xml)
{
    if (xml == nullptr)
        return;

    const auto file = productFolder.getChildFile ("Settings.txt");

    // A folder in the way cannot be replaced; trying would only retry for half a second.
    if (file.isDirectory())
        return;

    // XmlElement::writeTo writes a temporary file beside the target and renames it over the old one, so the
    // old file stays until the new one is complete.
    xml->writeTo (file, juce::XmlElement::TextFormat());
}

// Creates an empty settings document when there is none. If no skin name is read, skinName keeps
// its value.
void PluginState::readSettingsFile()
{
    const auto file = productFolder.getChildFile ("Settings.txt");

    if (! file.existsAsFile())
    {
        juce::XmlElement settings ("Settings");
        saveSettingsFile (&settings);
    }

    if (auto name = SettingsFile::readSkinName (file))
        skinName = *name;
}

void PluginState::addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }

void PluginState::removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

void PluginState::parameterChanged (ExoAudioParameter&) {}

// Only records the request. Both kinds share midiLearnParameter, so the latest choice decides it;
// other ids, such as 0 for a dismissed menu, change nothing.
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

// Deletes the previous one, so components still using it must be given another first.
void PluginState::setLookAndFeel (std::unique_ptr<juce::LookAndFeel> newLookAndFeel)
{
    lookAndFeel = std::move (newLookAndFeel);
}

}   // namespace morvish
