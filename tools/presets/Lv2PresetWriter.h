#pragma once

#include "FactoryPresets.h"

/** Writes the factory presets as LV2 preset Turtle: each preset's state is the string property under which
    JUCE's LV2 wrapper stores and restores the plug-in's state blob, in the same base-64 text. */
class Lv2PresetWriter
{
public:
    explicit Lv2PresetWriter (juce::String pluginUri);

    /** The presets with their states, and the wrapper's state property described for validators. */
    juce::String createPresetsTurtle (const std::vector<FactoryPreset>& presets) const;
    /** The manifest entries that point hosts at presetsFileName. */
    juce::String createManifestEntries (const std::vector<FactoryPreset>& presets,
                                        const juce::String& presetsFileName) const;

    juce::String getPresetUri (const FactoryPreset& preset) const;
    juce::String getStatePropertyUri() const;

private:
    juce::String pluginUri;
};
