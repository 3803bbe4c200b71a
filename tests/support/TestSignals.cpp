/*
 * Renders repeatable audio and offers helpers to cut it up and measure it. Each render starts
 * again from phase and seed, so equal settings and sizes give equal buffers.
 */
#include "support/TestSignals.h"

#include <cmath>

namespace tarvo::test
{
juce::AudioBuffer<float> TestSignal::render (int numChannels, int numSamples) const
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // One generator serves the channels in turn, so the noise of channel 1 starts after numSamples
    // draws and changes with the length asked for.
    juce::Random random (static_cast<juce::int64> (seed));

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // At 441 Hz, channel 1 runs at 441 * 1.01 = 445.41 Hz.
        const auto omega = juce::MathConstants<double>::twoPi * frequency * (1.0 + 0.01 * ch) / sampleRate;

        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i,
                              amplitude * static_cast<float> (std::sin (omega * i + 0.3 * ch)) +
                                  noiseAmplitude * (2.0f * random.nextFloat() - 1.0f));
    }

    return buffer;
}

juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& source, int start, int length)
{
    juce::AudioBuffer<float> part (source.getNumChannels(), length);

    for (int ch = 0; ch < source.getNumChannels(); ++ch)
        part.copyFrom (ch, 0, source, ch, start, length);

    return part;
}

float peakOf (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    // A negative length means up to the end: start 200 of 1000 samples leaves 800.
    if (length < 0)
        length = buffer.getNumSamples() - start;

    float peak = 0.0f;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, start, length));

    return peak;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}
}   // namespace tarvo::test
