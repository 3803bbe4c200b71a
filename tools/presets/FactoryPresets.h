#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One preset the plug-in ships with. */
struct FactoryPreset
{
    juce::String name;     // as hosts list it; also the name of the VST3 preset file
    juce::String slug;     // the last part of the LV2 preset URI
    int type = 1;          // the Type value, 1..8
    float amount = 0.0f;   // the Amount value, 0..1 (0 to +12 dB of drive)

    float getNormalisedType() const noexcept { return (float) type / 24.0f; }
};

/** One preset per Type, each at an Amount that shows what its curve does. */
const std::vector<FactoryPreset>& getFactoryPresets();

/** The state blob of the plug-in with this preset's values, written by the processor's own state code
    (the bytes of getStateInformation). The preset's name is the state's preset name. */
juce::MemoryBlock createFactoryPresetState (const FactoryPreset& preset);
