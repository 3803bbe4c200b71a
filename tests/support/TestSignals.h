#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tarvo::test
{
/** Deterministic test audio: a sine (with a small per-channel detune) plus seeded noise, so that the two
    channels differ and the curve sees every range. */
struct TestSignal
{
    double sampleRate = 48000.0;
    double frequency = 441.0;
    float amplitude = 0.5f;
    float noiseAmplitude = 0.05f;
    juce::uint32 seed = 1;

    /** numChannels x numSamples of the signal. */
    juce::AudioBuffer<float> render (int numChannels, int numSamples) const;
};

/** Copies samples [start, start + length) of every channel of source into a new buffer. */
juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& source, int start, int length);

/** Largest absolute sample over all channels. */
float peakOf (const juce::AudioBuffer<float>& buffer, int start = 0, int length = -1);

/** True when no sample is NaN or infinite. */
bool allFinite (const juce::AudioBuffer<float>& buffer);
}   // namespace tarvo::test
