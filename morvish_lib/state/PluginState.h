#pragma once

#include "parameters/ControlRefreshTimer.h"
#include "parameters/ExoAudioParameter.h"
#include "state/AudioBufferSlot.h"
#include "state/BPMAndTimeSignature.h"
#include "state/EffectRackOrder.h"
#include "state/EnvelopeStages.h"
#include "state/FloatArrayGroup.h"
#include "state/FloatArrayParameter.h"
#include "state/ModulationMatrixState.h"
#include "state/SequencerSteps.h"
#include "state/StringParameter.h"
#include "state/WavetableSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace morvish
{
class ExoAudioProcessor;

/** The plug-in's state object, one per processor: the registry of parameters, engine callbacks and named
    string items, the state document with its sections, the settings and product folders, the tempo
    tracker and the look-and-feel. */
class PluginState : public ExoAudioParameter::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void beforePresetLoaded() {}
        virtual void presetLoaded() = 0;
    };

    explicit PluginState (ExoAudioProcessor& owner);
    ~PluginState() override;

    /** Registers a host parameter; the processor takes ownership. The order is the host's order. */
    void addAudioParameter (ExoAudioParameter* parameter);
    /** The first registered parameter with this identifier, else the fallback "dummy"; never null. */
    ExoAudioParameter* getParameter (const juce::String& paramID) const;
    /** Attaches an engine callback and calls it once at once with the current ranged value. */
    void bindToFunction (juce::String paramID, ExoAudioParameter::Callback callback);
    void addStringParameter (juce::String name, juce::String value);
    /** The first string item of that name, or null. */
    StringParameter* findStringParameter (const juce::String& name) const;

    /** The whole state as a new "PluginState" document; the caller owns it. */
    juce::XmlElement* convertStateToXml();
    /** Applies a document to the live state; null or a foreign root changes nothing. The caller holds the
        processor's callback lock. */
    void updateStateFromXML (juce::XmlElement* xml);

    /** Writes xml as productFolder's "Settings.txt", replacing an existing file only once the new one is
        complete. Creates no folder; failures are silent. */
    void saveSettingsFile (juce::XmlElement* xml);
    /** Creates "Settings.txt" in productFolder when it is missing, then reads skinName from it. */
    void readSettingsFile();

    /** The common application-data folder's "Application Support/Morvish Audio", or the absolute path in the
        environment variable MORVISH_MAKER_FOLDER when that is set (tests point it at a temporary folder). */
    static juce::File getDefaultMakerFolder();
    static constexpr const char* makerFolderVariable = "MORVISH_MAKER_FOLDER";

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Message thread (or under its lock), at teardown: stops the timers and drops every posted or due
        control refresh, so that the message thread runs nothing more for this state. */
    void stopMessageThreadWork();

    void parameterChanged (ExoAudioParameter&) override;
    void popupMenuResult (ExoAudioParameter& parameter, int itemId) override;

    juce::LookAndFeel& getLookAndFeel() const { return *lookAndFeel; }
    /** Replaces the owned look-and-feel, deleting the previous one. */
    void setLookAndFeel (std::unique_ptr<juce::LookAndFeel> newLookAndFeel);

    const juce::Array<ExoAudioParameter*>& getParameters() const noexcept { return parameters; }
    const juce::OwnedArray<StringParameter>& getStringParameters() const noexcept { return stringParameters; }

    BPMAndTimeSignature tempo;

    juce::String presetName{ "Init" };
    juce::String bankName{ "Arps" };
    int presetVersion = 0;
    int loadedPresetVersion = 0;

    bool keepSequencerOnLoad = false;
    bool preferExpansionFolder = true;

    juce::File makerFolder;
    juce::File productFolder;
    juce::String productName;
    juce::String skinName;

    juce::OwnedArray<AudioBufferSlot> audioBufferSlots;
    juce::OwnedArray<WavetableSlot> wavetableSlots;
    juce::OwnedArray<EnvelopeStages> envelopes;
    juce::OwnedArray<EffectRackOrder> rackOrders;
    /** Absent unless a product creates one. */
    std::unique_ptr<ModulationMatrixState> matrix;
    SequencerSteps sequencer;
    juce::OwnedArray<FloatArrayParameter> floatArrays;
    juce::OwnedArray<FloatArrayGroup> floatArrayGroups;

    bool midiLearnRequested = false;
    bool midiUnlearnRequested = false;
    ExoAudioParameter* midiLearnParameter = nullptr;

private:
    juce::Array<ExoAudioParameter*> parameters;
    juce::Array<Listener*> listeners;
    ExoAudioProcessor& processor;
    juce::OwnedArray<StringParameter> stringParameters;
    std::unique_ptr<ExoAudioParameter> dummyParameter;
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    ControlRefreshTimer controlRefresh;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginState)
};

}   // namespace morvish
