/*
 * Shared helpers for the state tests. ScopedMakerFolder changes an environment variable for its
 * lifetime and then puts it back. The parse and write functions wrap the XML in owning pointers.
 * StateTestProcessor writes the hooks and host notifications of a load into one list, so that a
 * test can check their order across both sources.
 */
#pragma once

#include "state/ExoAudioProcessor.h"
#include "support/StateBlob.h"
#include "support/StubProcessor.h"
#include "support/TempFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tarvo::test
{
/** Sets the framework's maker-folder variable (the environment seam of PluginState) for the scope; an
    empty value removes it. */
class ScopedMakerFolder
{
public:
    explicit ScopedMakerFolder (const juce::File& folder) : ScopedMakerFolder (folder.getFullPathName()) {}

    // Remembers the old value before changing anything; the File constructor delegates here, so
    // both forms restore alike.
    explicit ScopedMakerFolder (const juce::String& value)
    {
        if (const char* old = std::getenv (morvish::PluginState::makerFolderVariable))
        {
            hadValue = true;
            // Copied at once, because the pointer from getenv may stop being valid when the
            // variable is set below.
            previous = old;
        }

        if (value.isEmpty())
            unsetenv (morvish::PluginState::makerFolderVariable);
        else
            setenv (morvish::PluginState::makerFolderVariable, value.toRawUTF8(), 1);
    }

    // Tells a variable that was unset from one that was set but empty, and restores either. Nested
    // scopes must end in reverse order, as locals do, since each puts back what it found.
    ~ScopedMakerFolder()
    {
        if (hadValue)
            setenv (morvish::PluginState::makerFolderVariable, previous.c_str(), 1);
        else
            unsetenv (morvish::PluginState::makerFolderVariable);
    }

private:
    bool hadValue = false;
    std::string previous;
};

// Null when the text is not well-formed XML.
inline std::unique_ptr<juce::XmlElement> parse (const juce::String& text) { return juce::parseXML (text); }

/** The document the state writes, owned by the caller. */
inline std::unique_ptr<juce::XmlElement> write (morvish::PluginState& state)
{
    return std::unique_ptr<juce::XmlElement> (state.convertStateToXml());
}

/** A framework processor with two parameters of its own, recording the hooks and host notifications that
    a load makes. */
class StateTestProcessor : public StubProcessor, private juce::AudioProcessorListener
{
public:
    StateTestProcessor()
    {
        state.addAudioParameter (new morvish::ExoAudioParameter ("alpha", "Alpha", 0.25f, 0.0f, 1.0f, 0.0f, 1.0f));
        state.addAudioParameter (new morvish::ExoAudioParameter ("beta", "Beta", 2.0f, 0.0f, 10.0f, 0.0f, 1.0f));
        // Registered after the parameters are in place, so adding them is not reported to this
        // object.
        addListener (this);
    }

    ~StateTestProcessor() override { removeListener (this); }

    morvish::ExoAudioParameter& alpha() { return *state.getParameter ("alpha"); }
    morvish::ExoAudioParameter& beta() { return *state.getParameter ("beta"); }

    // Records the call even when no hook is set; the value then passes through unchanged.
    float LoadingOldParameterValueFromPreset (juce::String paramID, float value) override
    {
        events.push_back ("old " + paramID.toStdString());
        return oldValueHook ? oldValueHook (paramID, value) : value;
    }

    void beforePresetLoaded() override { events.push_back ("before"); }
    // Notes whether processing is suspended at the moment of the call, which a test could not find
    // out once the load has returned.
    void presetLoaded() override { events.push_back (isSuspended() ? "loaded (suspended)" : "loaded"); }

    // Takes the whole route of a host's load, from a binary blob through setStateInformation, not
    // just the XML part.
    void loadText (const juce::String& text)
    {
        const auto blob = blobOf (text);
        setStateInformation (blob.getData(), (int) blob.getSize());
    }

    std::vector<std::string> events;
    std::function<float (juce::String, float)> oldValueHook;

private:
    // Parameter changes are left out of the log, so the expected lists need no entry for each
    // value a load sets.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*,
                                const juce::AudioProcessorListener::ChangeDetails& details) override
    {
        // The flags are appended in a fixed order, so one notification with all three gives "host
        // display latency parameters program".
        events.push_back (std::string ("host display") + (details.latencyChanged ? " latency" : "") +
                          (details.parameterInfoChanged ? " parameters" : "") +
                          (details.programChanged ? " program" : "") + (isSuspended() ? " (suspended)" : ""));
    }
};

}   // namespace tarvo::test
