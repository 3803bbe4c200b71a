/*
 * Feeds two oversamplers the same stereo signal and demands identical bits after upsampling and
 * again after downsampling. Both keep filter state between calls, so they must get the same blocks
 * in the same order.
 */
#include <gtest/gtest.h>

#include "MultiSaturation.h"
#include "PolyphaseOversampler.h"
#include "dsp/SaturationStageSupport.h"
#include "support/TestSignals.h"

#include <cstring>

// The stage's 32x oversampling stages against JUCE's maximum-quality constructor.

using tarvo::test::compare;
using tarvo::test::TestSignal;

TEST (SaturationOversampler, EqualsJucesMaximumQualityConstructor)
{
    juce::dsp::Oversampling<float> stages (2);
    MultiSaturation::addOversamplingStages (stages);
    stages.initProcessing (16384);
    // The 5 is an exponent: 2^5 = 32 times. The last two arguments ask for maximum quality and for
    // a latency that is not rounded to whole samples.
    juce::dsp::Oversampling<float> juces (2, 5, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                          false);
    juces.initProcessing (16384);

    EXPECT_EQ (stages.getOversamplingFactor(), 32u);
    EXPECT_EQ (stages.getLatencyInSamples(), juces.getLatencyInSamples());

    EXPECT_EQ (PolyphaseOversampler::factor, 32);

    auto a = TestSignal().render (2, 1000);
    auto b = a;

    // Downsampling writes back into a and b, so later rounds start from filtered audio and from
    // the filter state the round before left.
    for (int round = 0; round < 3; ++round)
    {
        juce::dsp::AudioBlock<float> blockA (a), blockB (b);
        auto upA = stages.processSamplesUp (blockA);
        auto upB = juces.processSamplesUp (blockB);
        ASSERT_EQ (upA.getNumSamples(), upB.getNumSamples());

        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (upA.getChannelPointer (ch), upB.getChannelPointer (ch),
                                    upA.getNumSamples() * sizeof (float)),
                       0);

        stages.processSamplesDown (blockA);
        juces.processSamplesDown (blockB);
        EXPECT_EQ (compare (a, b).mismatches, 0);
    }
}
