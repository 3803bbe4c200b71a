#pragma once

#include <juce_dsp/juce_dsp.h>

/** The saturation stage (stand-in until the engine lands: passes audio through). */
class MultiSaturation
{
public:
    MultiSaturation() = default;

    void setAmount (float newAmount) { amount = newAmount; }
    void setDistortionType (int newType) { type = newType; }

    void prepare (double sampleRate) { juce::ignoreUnused (sampleRate); }
    void process (juce::AudioBuffer<float>& buffer) { juce::ignoreUnused (buffer); }

private:
    float amount = 0.0f;
    int type = 0;
};
