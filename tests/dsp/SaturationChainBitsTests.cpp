#include <gtest/gtest.h>

#include "MultiSaturation.h"
#include "dsp/JuceChainSaturation.h"
#include "support/FloatBits.h"
#include "support/TestSignals.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

// The saturation stage against the previous chain around juce::dsp::Oversampling, kept in the tests as
// the oracle: every output sample, the follower and the ramps must be the same, bit for bit (any NaN
// matching any NaN), whatever the audio, block sizes, automation and bypass, with the baseline SSE2
// build of the block loop and with the AVX2 one.

using tarvo::test::fromBits;
using tarvo::test::JuceChainSaturation;

namespace
{
/** About 1.4 s at 48 kHz of varied host audio: music-like signal, silence long enough for the filters to
    come to rest, a burst, denormals, signed zeros, a NaN and infinities, +-1000, then silence again. */
juce::AudioBuffer<float> programme (int channels, juce::uint32 seed)
{
    const int length = 68000;
    auto audio = tarvo::test::TestSignal{ 48000.0, 441.0, 0.6f, 0.1f, seed }.render (channels, length);
    juce::Random random ((juce::int64) seed);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = audio.getWritePointer (ch);
        std::fill (x + 9000, x + 24000, 0.0f);   // silence: the filters come to rest

        for (int i = 24000; i < 24100; ++i)   // a burst
            x[i] = 2.0f * random.nextFloat() - 1.0f;

        std::fill (x + 24100, x + 36000, 0.0f);

        for (int i = 36000; i < 37000; ++i)   // denormals and signed zeros
            x[i] = i % 3 == 0 ? fromBits (0x00001234u + (std::uint32_t) i) * (i % 2 ? 1.0f : -1.0f)
                              : (i % 3 == 1 ? -0.0f : 0.0f);

        std::fill (x + 37000, x + 44000, -0.0f);
        x[47000 + ch] = std::numeric_limits<float>::quiet_NaN();
        x[51000] = std::numeric_limits<float>::infinity();
        x[51001] = -std::numeric_limits<float>::infinity();

        for (int i = 54000; i < 55000; ++i)
            x[i] = (i / 7) % 2 ? 1000.0f : -1000.0f;

        std::fill (x + 58000, x + length, 0.0f);
    }

    return audio;
}

struct ChainCase
{
    int type;   // 0..9 (0 and 9 have no Type of their own); -1: a different Type in every block
    int channels;
    bool flushDenormals;
};

/** A saturation stage that runs the baseline or the AVX2 build of the block loop; false when the
    machine cannot run the one asked for. */
bool selectKernels (MultiSaturation& stage, bool avx2) { return stage.useAvx2Kernels (avx2) == avx2; }

std::string kernelsName (bool avx2) { return avx2 ? "Avx2" : "Baseline"; }

class SaturationChainBits : public testing::TestWithParam<std::tuple<ChainCase, bool>>
{
};
}   // namespace

TEST_P (SaturationChainBits, EqualThePreviousChain)
{
    const auto c = std::get<0> (GetParam());
    auto ours = std::make_unique<MultiSaturation>();

    if (! selectKernels (*ours, std::get<1> (GetParam())))
        GTEST_SKIP() << "no AVX2 on this machine";

    const auto input = programme (c.channels, (juce::uint32) (11 + c.channels + 3 * c.type));
    const auto firstType = c.type < 0 ? 1 : c.type;

    auto oracle = std::make_unique<JuceChainSaturation>();
    ours->setAmount (0.4f);
    oracle->setAmount (0.4f);
    ours->setDistortionType (firstType);
    oracle->setDistortionType (firstType);
    ours->prepare (48000.0);
    oracle->prepare (48000.0);

    juce::AudioBuffer<float> a (input), b (input);
    juce::Random random (5 + c.type);
    const float amounts[] = { 0.4f, 0.4f, 1.0f, 0.0f, 0.75f, 0.75f, 0.75f, 0.2f };
    int mismatches = 0, blocks = 0;

    for (int start = 0; start < input.getNumSamples(); ++blocks)
    {
        // Mostly host-sized blocks, now and then one of up to 16384 samples, now and then one sample.
        const auto pick = random.nextInt (10);
        const auto wanted = pick == 0 ? 1 + random.nextInt (16384) : (pick == 1 ? 1 : 1 + random.nextInt (1200));
        const auto n = std::min (wanted, input.getNumSamples() - start);
        const auto amount = amounts[blocks % 8];
        const auto bypassed = blocks % 13 == 12;

        ours->setAmount (amount);
        oracle->setAmount (amount);

        if (c.type < 0)
        {
            ours->setDistortionType (1 + blocks % 9);
            oracle->setDistortionType (1 + blocks % 9);
        }

        juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), c.channels, start, n);
        juce::AudioBuffer<float> blockB (b.getArrayOfWritePointers(), c.channels, start, n);

        if (! bypassed)   // what the processor does when bypassed: the stage does not run
        {
            std::unique_ptr<juce::ScopedNoDenormals> flush;

            if (c.flushDenormals)
                flush = std::make_unique<juce::ScopedNoDenormals>();

            ours->process (blockA);
            oracle->process (blockB);
        }

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto x = blockA.getSample (ch, i), y = blockB.getSample (ch, i);

                if (std::memcmp (&x, &y, sizeof (float)) != 0 && ! (std::isnan (x) && std::isnan (y)))
                    ++mismatches;
            }

        ASSERT_EQ (
            std::memcmp (&ours->getLevelDetector().envelope, &oracle->getLevelDetector().envelope, sizeof (double)), 0)
            << "envelope after block " << blocks << " at " << start;
        ASSERT_EQ (ours->getDriveGain().getCurrentValue(), oracle->getDriveGain().getCurrentValue());
        ASSERT_EQ (ours->getOutputGain().getCurrentValue(), oracle->getOutputGain().getCurrentValue());
        start += n;
    }

    EXPECT_EQ (mismatches, 0) << "over " << blocks << " blocks";
}

namespace
{
struct SilenceCase
{
    int type;
    int channels;
    float amount;
};

class SaturationChainBitsInSilence : public testing::TestWithParam<std::tuple<SilenceCase, bool>>
{
};

constexpr int sceneBlockSize = 512;

/** Music, then four seconds of +0 in which Amount changes once: the down filters settle on the constant
    that the curve gives for +0, again after every block end rounds their tiny states to zero. */
juce::AudioBuffer<float> musicThenSilence (int channels)
{
    constexpr int blocks = 400;
    auto audio = tarvo::test::TestSignal{ 48000.0, 441.0, 0.6f, 0.1f, 3 }.render (channels, blocks * sceneBlockSize);
    audio.clear (20 * sceneBlockSize, (blocks - 20) * sceneBlockSize);
    return audio;
}
}   // namespace

TEST_P (SaturationChainBitsInSilence, EqualThePreviousChain)
{
    const auto c = std::get<0> (GetParam());
    auto ours = std::make_unique<MultiSaturation>();

    if (! selectKernels (*ours, std::get<1> (GetParam())))
        GTEST_SKIP() << "no AVX2 on this machine";

    const auto input = musicThenSilence (c.channels);
    auto oracle = std::make_unique<JuceChainSaturation>();
    ours->setAmount (c.amount);
    oracle->setAmount (c.amount);
    ours->setDistortionType (c.type);
    oracle->setDistortionType (c.type);
    ours->prepare (48000.0);
    oracle->prepare (48000.0);

    const juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> a (input), b (input);
    int mismatches = 0;

    for (int start = 0, block = 0; start < input.getNumSamples(); start += sceneBlockSize, ++block)
    {
        if (block == 250)   // a ramp in the middle of the silence
        {
            ours->setAmount (0.5f * c.amount);
            oracle->setAmount (0.5f * c.amount);
        }

        juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), c.channels, start, sceneBlockSize);
        juce::AudioBuffer<float> blockB (b.getArrayOfWritePointers(), c.channels, start, sceneBlockSize);
        ours->process (blockA);
        oracle->process (blockB);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < sceneBlockSize; ++i)
            {
                const auto x = blockA.getSample (ch, i), y = blockB.getSample (ch, i);

                if (std::memcmp (&x, &y, sizeof (float)) != 0 && ! (std::isnan (x) && std::isnan (y)))
                    ++mismatches;
            }
    }

    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (std::memcmp (&ours->getLevelDetector().envelope, &oracle->getLevelDetector().envelope, sizeof (double)),
               0);
}

INSTANTIATE_TEST_SUITE_P (
    AllTypes, SaturationChainBitsInSilence,
    testing::Combine (testing::Values (SilenceCase{ 1, 2, 0.5f }, SilenceCase{ 2, 2, 0.5f }, SilenceCase{ 2, 1, 0.0f },
                                       SilenceCase{ 3, 1, 0.5f }, SilenceCase{ 4, 2, 1.0f }, SilenceCase{ 5, 1, 0.5f },
                                       SilenceCase{ 6, 2, 0.5f }, SilenceCase{ 6, 1, 1.0f }, SilenceCase{ 7, 2, 0.2f },
                                       SilenceCase{ 7, 1, 1.0f }, SilenceCase{ 8, 1, 0.5f }),
                      testing::Bool()),
    [] (const testing::TestParamInfo<std::tuple<SilenceCase, bool>>& caseInfo)
    {
        const auto& c = std::get<0> (caseInfo.param);
        return "Type" + std::to_string (c.type) + (c.channels == 2 ? "Stereo" : "Mono") + "Amount" +
               std::to_string (static_cast<int> (c.amount * 100.0f)) + kernelsName (std::get<1> (caseInfo.param));
    });

INSTANTIATE_TEST_SUITE_P (
    AllTypes, SaturationChainBits,
    testing::Combine (testing::Values (ChainCase{ 1, 2, true }, ChainCase{ 1, 1, true }, ChainCase{ 2, 2, true },
                                       ChainCase{ 2, 1, true }, ChainCase{ 3, 2, true }, ChainCase{ 3, 1, true },
                                       ChainCase{ 4, 2, true }, ChainCase{ 4, 1, true }, ChainCase{ 5, 2, true },
                                       ChainCase{ 5, 1, true }, ChainCase{ 6, 2, true }, ChainCase{ 6, 1, true },
                                       ChainCase{ 7, 2, true }, ChainCase{ 7, 1, true }, ChainCase{ 8, 2, true },
                                       ChainCase{ 8, 1, true }, ChainCase{ 0, 2, true }, ChainCase{ 9, 1, true },
                                       ChainCase{ -1, 2, true }, ChainCase{ -1, 1, true }, ChainCase{ 1, 2, false },
                                       ChainCase{ 7, 1, false }),
                      testing::Bool()),
    [] (const testing::TestParamInfo<std::tuple<ChainCase, bool>>& caseInfo)
    {
        const auto& c = std::get<0> (caseInfo.param);
        return (c.type < 0 ? std::string ("EveryType") : "Type" + std::to_string (c.type)) +
               (c.channels == 2 ? "Stereo" : "Mono") + (c.flushDenormals ? "" : "Denormals") +
               kernelsName (std::get<1> (caseInfo.param));
    });
