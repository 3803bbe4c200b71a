#pragma once

#include "MultiSaturation.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// What the saturation stage's tests share: building a stage, running it as processBlock does, and
// comparing two renderings bit for bit.

namespace tarvo::test
{
/** +1 dB as a gain, the type gain of most types. */
constexpr float plusOneDb = 1.1220185f;

/** A stage with amount and type, prepared for sampleRate. */
std::unique_ptr<MultiSaturation> makeStage (double sampleRate, float amount, int type);

/** What processBlock does around the stage. */
void run (MultiSaturation& stage, juce::AudioBuffer<float>& buffer);

/** Runs source through the stage block by block; returns the output. */
juce::AudioBuffer<float> render (MultiSaturation& stage, const juce::AudioBuffer<float>& source, int blockSize);

struct Difference
{
    int mismatches = 0;
    float largest = 0.0f;
};

/** The samples from start on whose bits differ between a and b, and the largest of those differences. */
Difference compare (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start = 0);
}   // namespace tarvo::test
