#pragma once

#include "FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Writes the factory presets as VST3 preset files (.vstpreset) through the built VST3 plug-in itself: each
    preset's state blob goes into the plug-in's component, and the VST3 SDK's preset writer stores what the
    component then saves, with its class id, so the files hold exactly what the plug-in writes. */
class Vst3PresetWriter
{
public:
    /** Loads the bundle; isLoaded() tells whether that worked. */
    explicit Vst3PresetWriter (const juce::File& vst3Bundle);

    bool isLoaded() const noexcept { return instance != nullptr; }
    const juce::String& getError() const noexcept { return error; }

    /** The preset file's bytes, or an empty block when the plug-in refused the state. */
    juce::MemoryBlock createPresetFile (const FactoryPreset& preset);

    static juce::String getFileName (const FactoryPreset& preset) { return preset.name + ".vstpreset"; }

private:
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};
