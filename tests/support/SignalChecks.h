#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvo::test
{
/** A sample a host can pass on: finite and not subnormal (subnormals stall the next plug-in's maths). */
inline bool isCleanSample (float x) noexcept { return std::isfinite (x) && std::fpclassify (x) != FP_SUBNORMAL; }

/** Counts the samples that are NaN, infinite or subnormal in the first numSamples of every channel. */
inline int countBadSamples (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    int bad = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* data = buffer.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
            bad += isCleanSample (data[i]) ? 0 : 1;
    }
    return bad;
}

inline int countBadSamples (const juce::AudioBuffer<float>& buffer)
{
    return countBadSamples (buffer, buffer.getNumSamples());
}

/** Deterministic test signal: a sine with a little noise, different on each channel, continuous across calls. */
class StreamingSignal
{
public:
    explicit StreamingSignal (double sampleRate, float amplitude = 0.5f, std::uint32_t seed = 1)
        : phaseStep (juce::MathConstants<double>::twoPi * 220.0 / sampleRate), gain (amplitude),
          random ((juce::int64) seed)
    {
    }

    void fill (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto s = (float) std::sin (phase);
            phase += phaseStep;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, gain * (c == 0 ? s : -s) + 0.05f * (random.nextFloat() - 0.5f));
        }
    }

    void fill (juce::AudioBuffer<float>& buffer) { fill (buffer, buffer.getNumSamples()); }

private:
    double phase = 0.0;
    double phaseStep;
    float gain;
    juce::Random random;
};

/** The largest absolute difference between the first numSamples of two buffers of the same shape. */
inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int numSamples)
{
    float worst = 0.0f;
    for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto d = std::abs (a.getSample (c, i) - b.getSample (c, i));
            if (! std::isfinite (d))
                return std::numeric_limits<float>::infinity();
            worst = juce::jmax (worst, d);
        }
    return worst;
}

}   // namespace tarvo::test
