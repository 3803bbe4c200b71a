/*
 * Holds the fixed preset table, built on the first call, and turns an entry into a state blob by
 * setting up a processor and saving it.
 */
#include "FactoryPresets.h"

#include "ParameterIds.h"
#include "PluginProcessor.h"

const std::vector<FactoryPreset>& getFactoryPresets()
{
    // Amounts in quarters are whole decibels of drive: 0.25 = +3 dB, 0.5 = +6 dB, 0.75 = +9 dB.
    static const std::vector<FactoryPreset> presets{
        { "Clean Warmth", "clean-warmth", 1, 0.25f }, { "Tube Glow", "tube-glow", 2, 0.5f },
        { "Tube Drive", "tube-drive", 3, 0.75f },     { "Hard Clip", "hard-clip", 4, 0.5f },
        { "Soft Squash", "soft-squash", 5, 0.5f },    { "Sine Fold", "sine-fold", 6, 0.5f },
        { "Sine Grit", "sine-grit", 7, 0.75f },       { "TarvoX Full Drive", "tarvox-full-drive", 8, 1.0f },
    };
    return presets;
}

juce::MemoryBlock createFactoryPresetState (const FactoryPreset& preset)
{
    // A new processor for each call, so nothing carries over between presets. The parameters take
    // 0..1 values: Tube Drive sets 0.75 for the amount and 3 / 24 = 0.125 for the type.
    DistortionAudioProcessor processor;
    processor.state.getParameter (DRIVE)->setValue (preset.amount);
    processor.state.getParameter (BYPASS)->setValue (0.0f);
    processor.state.getParameter (TYPE)->setValue (preset.getNormalisedType());
    processor.state.presetName = preset.name;

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
