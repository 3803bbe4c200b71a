/*
 * Runs stages built by makeStage over synthetic buffers and checks them against worked-out gains
 * or against a second, identically made stage that differs only in block size, channel layout,
 * level or one bad sample. A stage carries its ramps, filter states and follower envelope from
 * call to call, so the order of the calls inside a test matters and comparisons start from fresh
 * stages. A new amount or type reaches the ramps only with the next non-empty block or prepare().
 * The last test goes through the whole processor instead, because the floating-point mode is
 * switched there.
 */
#include <gtest/gtest.h>

#include "MultiSaturation.h"
#include "PluginProcessor.h"
#include "dsp/SaturationStageSupport.h"
#include "support/FloatBits.h"
#include "support/TestSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// The stage's block processing: its ramps, blocks of every length and channel count, and its mending of
// non-finite and denormal input.

using tarvo::test::compare;
using tarvo::test::fromBits;
using tarvo::test::makeStage;
using tarvo::test::plusOneDb;
using tarvo::test::render;
using tarvo::test::run;
using tarvo::test::TestSignal;

// The ramps step once per oversampled sample, so at 32x the 40 ms drive ramp lasts 0.04 * 48000 =
// 1920 steps, or 60 host samples, and the 100 ms output ramp 4800 steps, or 150. Stopping one host
// sample short leaves 32 steps to go, which pins the length to a single host sample.
TEST (SaturationRamps, LengthsAtFortyEightKilohertz)
{
    struct Case
    {
        bool drive;
        int hostSamples;   // 1920 and 4800 oversampled steps
    };

    for (const auto& c : { Case{ true, 60 }, Case{ false, 150 } })
    {
        auto stage = makeStage (48000.0, 0.0f, 1);
        stage->setAmount (1.0f);
        const auto& ramp = c.drive ? stage->getDriveGain() : stage->getOutputGain();

        juce::AudioBuffer<float> buffer (1, c.hostSamples - 1);
        buffer.clear();
        run (*stage, buffer);
        EXPECT_TRUE (ramp.isSmoothing());
        EXPECT_NE (ramp.getCurrentValue(), ramp.getTargetValue());

        juce::AudioBuffer<float> last (1, 1);
        last.clear();
        run (*stage, last);
        EXPECT_FALSE (ramp.isSmoothing());
        // Exact equality holds because the ramp's last step assigns the target instead of adding
        // an increment. From amount 1 the drive is 10^(12/20) = 3.981 and the output gain
        // 10^(-5/20) = 0.562.
        EXPECT_EQ (ramp.getCurrentValue(), c.drive ? 3.9810717f : 0.56234133f);
    }

    // Half-way the drive ramp is half-way: it is linear.
    auto stage = makeStage (48000.0, 0.0f, 1);
    stage->setAmount (1.0f);
    juce::AudioBuffer<float> half (2, 30);
    half.clear();
    run (*stage, half);
    // 30 host samples are 960 of the 1920 steps, so the gain is near 2.49; the tolerance covers
    // the rounding of the repeated additions.
    EXPECT_NEAR (stage->getDriveGain().getCurrentValue(), 1.0f + (3.9810717f - 1.0f) / 2.0f, 1.0e-3f);
}

TEST (SaturationRamps, PrepareSettlesAndTypeTouchesOnlyTheOutputTarget)
{
    auto stage = makeStage (48000.0, 0.0f, 1);
    stage->setAmount (1.0f);
    juce::AudioBuffer<float> buffer (2, 10);
    buffer.clear();
    run (*stage, buffer);
    // Ten host samples are only 320 steps. Without a ramp under way here, the checks after
    // prepare() would prove nothing.
    ASSERT_TRUE (stage->getDriveGain().isSmoothing());

    const auto envelope = stage->getLevelDetector().envelope;
    stage->prepare (48000.0);
    EXPECT_FALSE (stage->getDriveGain().isSmoothing());
    EXPECT_FALSE (stage->getOutputGain().isSmoothing());
    EXPECT_EQ (stage->getDriveGain().getCurrentValue(), 3.9810717f);
    EXPECT_EQ (stage->getOutputGain().getCurrentValue(), 0.56234133f);
    EXPECT_EQ (stage->getLevelDetector().envelope, envelope);

    stage->setDistortionType (6);   // "Sinner"
    // The new type reaches the output ramp only when a block runs. The amount is still 1, so the
    // drive target stays put, while the compensation moves from -5 to -6 dB per unit: 0.562 to
    // 0.501.
    run (*stage, buffer);
    EXPECT_FALSE (stage->getDriveGain().isSmoothing());
    EXPECT_EQ (stage->getDriveGain().getTargetValue(), 3.9810717f);
    EXPECT_TRUE (stage->getOutputGain().isSmoothing());
    EXPECT_FLOAT_EQ (stage->getOutputGain().getTargetValue(), 0.50118721f);
}

//==============================================================================
TEST (SaturationBlocks, EmptyBlocksChangeNothing)
{
    const auto signal = TestSignal().render (2, 2000);
    auto a = makeStage (48000.0, 0.5f, 2);
    auto b = makeStage (48000.0, 0.5f, 2);
    const auto firstA = render (*a, tarvo::test::slice (signal, 0, 1000), 256);
    const auto firstB = render (*b, tarvo::test::slice (signal, 0, 1000), 256);

    // The 0.9 must not be picked up by a block without samples or without channels. If it were,
    // the ramps would start toward it and the audio rendered after the return to 0.5 would differ
    // from b's.
    juce::AudioBuffer<float> empty (2, 0), noChannels (0, 64);
    a->setAmount (0.9f);
    run (*a, empty);
    run (*a, noChannels);
    EXPECT_EQ (a->getDriveGain().getTargetValue(), b->getDriveGain().getTargetValue());
    a->setAmount (0.5f);

    EXPECT_EQ (compare (render (*a, tarvo::test::slice (signal, 1000, 1000), 256),
                        render (*b, tarvo::test::slice (signal, 1000, 1000), 256))
                   .mismatches,
               0);
}

TEST (SaturationBlocks, LongBlocksEqualTheSameAudioInSmallBlocks)
{
    for (const int channels : { 1, 2 })
    {
        // 20000 samples do not divide evenly by 512 or 4097, so both renderings also end on a
        // shorter block.
        const auto signal = TestSignal{ 48000.0, 997.0, 0.7f, 0.1f, 11 }.render (channels, 20000);
        auto whole = makeStage (48000.0, 0.7f, 3);
        auto pieces = makeStage (48000.0, 0.7f, 3);
        auto odd = makeStage (48000.0, 0.7f, 3);
        const auto outWhole = render (*whole, signal, 20000);

        // The oversampler rounds filter states below 1e-8 to zero at the end of each of its blocks, so
        // block boundaries leave differences of that order; nothing else may differ.
        for (const auto& other : { render (*pieces, signal, 512), render (*odd, signal, 4097) })
        {
            const auto difference = compare (outWhole, other);
            EXPECT_LT (difference.largest, 1.0e-6f);
            // At most 5 % of the samples may differ at all: 1000 in mono, 2000 in stereo.
            EXPECT_LT (difference.mismatches, channels * 20000 / 20);
        }

        EXPECT_EQ (whole->getLevelDetector().envelope, pieces->getLevelDetector().envelope);
    }
}

TEST (SaturationBlocks, MonoUsesChannelZeroAndStereoSharesOneLevel)
{
    // The follower takes the larger magnitude of the two channels. With identical channels that
    // equals the mono magnitude, so even the bits must agree.
    const auto mono = TestSignal{ 48000.0, 441.0, 0.5f, 0.05f, 5 }.render (1, 3000);
    juce::AudioBuffer<float> twin (2, 3000);
    twin.copyFrom (0, 0, mono, 0, 0, 3000);
    twin.copyFrom (1, 0, mono, 0, 0, 3000);

    auto monoStage = makeStage (48000.0, 0.8f, 1);
    auto stereoStage = makeStage (48000.0, 0.8f, 1);
    const auto monoOut = render (*monoStage, mono, 512);
    const auto twinOut = render (*stereoStage, twin, 512);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (monoOut.getReadPointer (0), twinOut.getReadPointer (ch), 3000 * sizeof (float)), 0);

    // A quiet right channel is normalised by the left one's level, so it saturates less than on its own.
    juce::AudioBuffer<float> quietRight (twin);
    quietRight.applyGain (1, 0, 3000, 0.1f);
    juce::AudioBuffer<float> quietAlone (1, 3000);
    quietAlone.copyFrom (0, 0, quietRight, 1, 0, 3000);

    auto shared = makeStage (48000.0, 0.8f, 1);
    auto alone = makeStage (48000.0, 0.8f, 1);
    const auto sharedOut = render (*shared, quietRight, 512);
    const auto aloneOut = render (*alone, quietAlone, 512);
    // Normalised by the louder left level it stays in the curve's nearly linear part and keeps more of its
    // level than when it is normalised by its own.
    const auto rightPeak = sharedOut.getMagnitude (1, 1000, 2000);
    const auto alonePeak = aloneOut.getMagnitude (0, 1000, 2000);
    // At amount 0.8 the drive is 10^(9.6/20), about 3.02. On its own the channel peaks near
    // tanh(3.02) = 0.995 of its level; under the ten times louder left level it peaks near
    // tanh(0.302) = 0.293 of that one, roughly 2.9 times as much.
    EXPECT_GT (rightPeak, 2.0f * alonePeak);
}

// The curve sees the sample divided by the level, which a change of input gain leaves alone, and
// its result is multiplied by the level again. The first 2000 samples are left out so that the
// follower and the filters can settle.
TEST (SaturationBlocks, DoublingASettledSineDoublesTheOutput)
{
    for (const int type : { 1, 4, 6 })
    {
        const auto quiet = TestSignal{ 48000.0, 500.0, 0.2f, 0.0f, 1 }.render (2, 6000);
        juce::AudioBuffer<float> loud (quiet);
        loud.applyGain (2.0f);

        auto a = makeStage (48000.0, 1.0f, type);
        auto b = makeStage (48000.0, 1.0f, type);
        auto outQuiet = render (*a, quiet, 480);
        const auto outLoud = render (*b, loud, 480);
        // Doubling a float changes only its exponent, so this scaling adds no rounding error of
        // its own.
        outQuiet.applyGain (2.0f);

        const auto peak = tarvo::test::peakOf (outLoud, 2000);
        float largest = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 2000; i < 6000; ++i)
                largest = std::max (largest, std::abs (outLoud.getSample (ch, i) - outQuiet.getSample (ch, i)));

        EXPECT_LE (largest, 1.0e-5f * peak) << "type " << type;
        // Keeps the relative comparison from passing on silence.
        EXPECT_GT (peak, 0.2f);
    }
}

TEST (SaturationBlocks, SilenceDecaysTowardTheFloor)
{
    for (const int type : { 1, 2 })
    {
        auto stage = makeStage (48000.0, 0.5f, type);
        auto signal = TestSignal().render (2, 4800);
        render (*stage, signal, 480);

        juce::AudioBuffer<float> silence (2, 24000);
        silence.clear();
        const auto out = render (*stage, silence, 480);

        EXPECT_LT (stage->getLevelDetector().envelope, 1.0e-12);
        // The envelope itself may fall below the floor; only the level used for the division is
        // held at 1e-7, which keeps the reciprocal finite.
        EXPECT_EQ (std::max ((float) stage->getLevelDetector().envelope, (float) 1.0e-7), (float) 1.0e-7);

        const auto last = out.getSample (0, 23999);

        if (type == 1)
        {
            EXPECT_EQ (last, 0.0f);   // tanh(0) is 0; the filters have rung out
        }
        else
        {
            // The curve's offset f(0), scaled by the floor level and the gains behind the curve.
            const auto expected =
                tanhf (0.1f) * (float) 1.0e-7 * MultiSaturation::gainForAmount (0.5f, -5.0f) * plusOneDb;
            // The tolerance is relative because the expected value is below 1e-8, where an
            // ordinary absolute one would accept zero as well.
            EXPECT_NEAR (last, expected, 1.0e-3f * expected);
        }
    }
}

//==============================================================================
TEST (SaturationMends, NonFiniteInputDoesNotPoisonLaterBlocks)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        int channels, poisonedChannel;
        float value;
    };

    // Both channels take a turn because they feed one shared level, and an SSE maximum with a NaN
    // depends on which operand holds it.
    for (const auto& c : { Case{ 2, 0, nan }, Case{ 2, 1, nan }, Case{ 2, 0, inf }, Case{ 2, 1, -inf },
                           Case{ 1, 0, nan }, Case{ 1, 0, inf } })
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, channel " + juce::String (c.poisonedChannel) + ", " +
                      juce::String (c.value));
        const auto signal = TestSignal{ 48000.0, 441.0, 0.5f, 0.05f, 9 }.render (c.channels, 480 * 40);
        auto poisoned = makeStage (48000.0, 0.6f, 1);
        auto clean = makeStage (48000.0, 0.6f, 1);

        juce::AudioBuffer<float> outPoisoned (signal), outClean (signal);

        for (int b = 0; b < 40; ++b)
        {
            // These buffers refer to the big ones without copying, so the processing writes
            // straight into outPoisoned and outClean for the comparison at the end.
            juce::AudioBuffer<float> blockP (outPoisoned.getArrayOfWritePointers(), c.channels, b * 480, 480);
            juce::AudioBuffer<float> blockC (outClean.getArrayOfWritePointers(), c.channels, b * 480, 480);

            if (b == 10)
                blockP.setSample (c.poisonedChannel, 200, c.value);

            run (*poisoned, blockP);
            run (*clean, blockC);

            // The poisoned block itself may come out non-finite; recovery is required from the
            // block after it.
            if (b > 10)
            {
                ASSERT_TRUE (tarvo::test::allFinite (blockP)) << "block " << b;
            }
        }

        EXPECT_TRUE (std::isfinite (poisoned->getLevelDetector().envelope));

        // 100 ms later the effect sounds as it would have without the bad sample.
        const auto peak = tarvo::test::peakOf (outClean, 480 * 30);
        float largest = 0.0f;

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 480 * 30; i < 480 * 40; ++i)
                largest = std::max (largest, std::abs (outPoisoned.getSample (ch, i) - outClean.getSample (ch, i)));

        // The bad sample disturbs the state for a while, so the two outputs need only converge, to
        // within a thousandth of the clean peak.
        EXPECT_LT (largest, 1.0e-3f * peak);
    }
}

TEST (SaturationMends, DenormalsAreFlushedInTheRealTimePath)
{
    // Two processors prepared alike, so that any difference in output comes from the input alone.
    DistortionAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    DistortionAudioProcessor reference;
    reference.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> tiny (2, 512), zeros (2, 512);
    juce::MidiBuffer midi;

    // Bit patterns 0x400 to 0x5ff lie below 0x00800000, the smallest normal float, so each sample
    // is denormal, the first about 1.4e-42. The alternating sign covers negative ones too.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            tiny.setSample (ch, i,
                            (i % 2 == 0 ? 1.0f : -1.0f) * fromBits (0x00000400u + static_cast<std::uint32_t> (i)));

    zeros.clear();
    // The MXCSR register holds the flush-to-zero and denormals-are-zero flags of the calling
    // thread, so a mode left switched on would leak into the host's own arithmetic.
    const auto modeBefore = _mm_getcsr();
    processor.processBlock (tiny, midi);
    reference.processBlock (zeros, midi);
    EXPECT_EQ (_mm_getcsr(), modeBefore);   // restored for the host

    // Denormals read as zero must give the output of silence. The comparison is by value, so zeros
    // of opposite sign count as equal.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            EXPECT_EQ (tiny.getSample (ch, i), zeros.getSample (ch, i));
}
