/*
 * Keeps a running peak and sum of squares, from which RMS and crest factor are worked out on
 * request.
 */
#include "LevelMeter.h"

#include <cmath>

void LevelMeter::add (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto magnitude = std::abs (samples[i]);
            peak = juce::jmax (peak, magnitude);
            sumOfSquares += (double) samples[i] * (double) samples[i];
        }
        // Samples, not frames: 100 stereo frames add 200.
        count += numSamples;
    }
}

double LevelMeter::getRms() const noexcept { return count > 0 ? std::sqrt (sumOfSquares / (double) count) : 0.0; }

double LevelMeter::getCrestFactorDb() const noexcept
{
    const auto rms = getRms();
    // A peak of 1.0 over an RMS of 0.5 gives about 6.02 dB.
    return rms > 0.0 ? 20.0 * std::log10 ((double) peak / rms) : 0.0;
}

juce::String LevelMeter::formatDb (double linear)
{
    // Negated so that NaN also takes this branch.
    if (! (linear > 0.0))
        return "-inf dBFS";
    // Below any converter's noise floor; also what the filters' first samples leave in a tiny file.
    if (linear < 1.0e-6)
        return "< -120 dBFS";

    return juce::String (20.0 * std::log10 (linear), 1) + " dBFS";
}
