/*
 * Builds prepared stages, runs them over buffers in place and compares results by their bits.
 * render goes through run, so both process under the same denormal setting.
 */
#include "dsp/SaturationStageSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarvo::test
{
std::unique_ptr<MultiSaturation> makeStage (double sampleRate, float amount, int type)
{
    auto stage = std::make_unique<MultiSaturation>();
    stage->setAmount (amount);
    stage->setDistortionType (type);
    stage->prepare (sampleRate);
    return stage;
}

void run (MultiSaturation& stage, juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedNoDenormals noDenormals;
    stage.process (buffer);
}

juce::AudioBuffer<float> render (MultiSaturation& stage, const juce::AudioBuffer<float>& source, int blockSize)
{
    juce::AudioBuffer<float> output (source);

    for (int start = 0; start < source.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 300 give 300, 300, 300 and 100.
        // blockSize must be positive, or the loop never advances.
        const auto length = std::min (blockSize, source.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        run (stage, block);
    }

    return output;
}

// b needs at least the channels and samples of a, which sets the loop bounds.
Difference compare (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start)
{
    Difference d;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = start; i < a.getNumSamples(); ++i)
        {
            const auto x = a.getSample (ch, i), y = b.getSample (ch, i);

            // With bits, +0 against -0 is a mismatch whose difference is 0, and identical NaNs
            // match. A NaN difference leaves largest unchanged.
            if (std::memcmp (&x, &y, sizeof (float)) != 0)
            {
                ++d.mismatches;
                d.largest = std::max (d.largest, std::abs (x - y));
            }
        }

    return d;
}
}   // namespace tarvo::test
