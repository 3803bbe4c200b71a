#include <gtest/gtest.h>

#include "MultiSaturation.h"
#include "dsp/ReferenceSaturation.h"
#include "dsp/SaturationStageSupport.h"
#include "support/TestSignals.h"

#include <algorithm>
#include <cmath>
#include <string>

// The stage's whole chain against the plain rendering of it (dsp/ReferenceSaturation).

using tarvo::test::compare;
using tarvo::test::makeStage;
using tarvo::test::plusOneDb;
using tarvo::test::ReferenceSaturation;
using tarvo::test::run;
using tarvo::test::TestSignal;

struct ChainCase
{
    int type;
    int channels;
    double sampleRate;
};

class SaturationChain : public testing::TestWithParam<ChainCase>
{
};

namespace
{
/** The sum of |h| over the impulse response of the 32x downsampler as one host sample sees it: by how
    much differences of at most 1 in every oversampled sample can change a host sample. Each of the 32
    phases of an oversampled sample has its own response; one host sample gathers from all of them. */
float downsamplerGain()
{
    static const auto gain = []
    {
        double total = 0.0;

        for (size_t phase = 0; phase < 32; ++phase)
        {
            juce::dsp::Oversampling<float> oversampler (1);
            MultiSaturation::addOversamplingStages (oversampler);
            oversampler.initProcessing (256);
            juce::AudioBuffer<float> buffer (1, 256);
            double sum = 0.0;

            for (int block = 0; block < 16; ++block)
            {
                buffer.clear();
                juce::dsp::AudioBlock<float> host (buffer);
                auto up = oversampler.processSamplesUp (host);
                up.clear();

                if (block == 0)
                    up.setSample (0, static_cast<int> (phase), 1.0f);

                oversampler.processSamplesDown (host);

                for (int i = 0; i < 256; ++i)
                    sum += std::abs (buffer.getSample (0, i));
            }

            total += sum;
        }

        return static_cast<float> (total);
    }();

    return gain;
}
}   // namespace

TEST_P (SaturationChain, MatchesThePlainRendering)
{
    const auto param = GetParam();
    const auto signal = TestSignal{ param.sampleRate, 441.0, 0.6f, 0.1f, 7 }.render (param.channels, 9000);

    auto stage = makeStage (param.sampleRate, 0.3f, param.type);
    ReferenceSaturation library (ReferenceSaturation::Functions::library),
        vector (ReferenceSaturation::Functions::vector);

    for (auto* reference : { &library, &vector })
    {
        reference->setAmount (0.3f);
        reference->setDistortionType (param.type);
        reference->prepare (param.sampleRate);
    }

    juce::AudioBuffer<float> ours (signal), withLibrary (signal), withVector (signal);
    const int blockSizes[] = { 512, 1, 7, 64, 4096, 300, 33, 2000 };
    const float amounts[] = { 0.3f, 1.0f, 1.0f, 0.0f, 0.65f, 0.65f, 0.9f, 0.1f };
    int start = 0;

    for (int b = 0; start < signal.getNumSamples(); ++b)
    {
        const auto length = std::min (blockSizes[b % 8], signal.getNumSamples() - start);
        stage->setAmount (amounts[b % 8]);
        library.setAmount (amounts[b % 8]);
        vector.setAmount (amounts[b % 8]);

        const auto blockOf = [&] (juce::AudioBuffer<float>& whole)
        { return juce::AudioBuffer<float> (whole.getArrayOfWritePointers(), param.channels, start, length); };
        auto blockOurs = blockOf (ours), blockLibrary = blockOf (withLibrary), blockVector = blockOf (withVector);
        run (*stage, blockOurs);
        library.process (blockLibrary);
        vector.process (blockVector);
        start += length;
    }

    // With the same curve functions every operation is the same.
    EXPECT_EQ (stage->getLevelDetector().envelope, library.envelope);
    const auto againstVector = compare (ours, withVector);
    EXPECT_EQ (againstVector.mismatches, 0) << "largest difference " << againstVector.largest;

    const auto againstLibrary = compare (ours, withLibrary);
    const auto usesVectorFunctions = param.type != 4 && param.type != 5;

    if (! usesVectorFunctions)
    {
        EXPECT_EQ (againstLibrary.mismatches, 0) << "largest difference " << againstLibrary.largest;
    }
    else
    {
        // tanh and sin values differ from the library's by at most 2 ulp, 2^-23 for |f| <= 1. The sums of
        // Tube 2 and Sinner2 and the multiply by the gain behind the curve may each round the other way
        // (2^-24 of the result and of the gain), so one oversampled output differs by less than 2^-22
        // times that gain, which is at most the largest level times the +1 dB type gain. The downsampler
        // adds such differences with the weights of its impulse response; twice that covers its own
        // roundings, which the two renderings may also make differently.
        const auto bound = 2.0f * downsamplerGain() * std::ldexp (1.0f, -22) * library.largestLevel * plusOneDb;
        EXPECT_LE (againstLibrary.largest, bound);
        EXPECT_GT (againstLibrary.mismatches, 0);   // the functions are not the library's
    }

    EXPECT_GT (compare (ours, signal).mismatches, signal.getNumSamples() / 2);   // the chain did something
}

INSTANTIATE_TEST_SUITE_P (AllTypes, SaturationChain,
                          testing::Values (ChainCase{ 1, 2, 48000.0 }, ChainCase{ 1, 1, 48000.0 },
                                           ChainCase{ 2, 2, 44100.0 }, ChainCase{ 3, 2, 48000.0 },
                                           ChainCase{ 4, 2, 96000.0 }, ChainCase{ 4, 1, 44100.0 },
                                           ChainCase{ 5, 2, 48000.0 }, ChainCase{ 6, 2, 48000.0 },
                                           ChainCase{ 6, 1, 44100.0 }, ChainCase{ 7, 2, 48000.0 },
                                           ChainCase{ 8, 1, 48000.0 }, ChainCase{ 0, 2, 44100.0 }),
                          [] (const testing::TestParamInfo<ChainCase>& caseInfo)
                          {
                              return "Type" + std::to_string (caseInfo.param.type) +
                                     (caseInfo.param.channels == 2 ? "Stereo" : "Mono") +
                                     std::to_string ((int) caseInfo.param.sampleRate);
                          });

TEST (SaturationChainTypeChange, MatchesThePlainRendering)
{
    const auto signal = TestSignal{ 48000.0, 300.0, 0.4f, 0.05f, 3 }.render (2, 6000);
    auto stage = makeStage (48000.0, 0.8f, 1);
    ReferenceSaturation reference (ReferenceSaturation::Functions::vector);
    reference.setAmount (0.8f);
    reference.setDistortionType (1);
    reference.prepare (48000.0);

    juce::AudioBuffer<float> ours (signal), theirs (signal);
    const int types[] = { 1, 4, 2, 5, 3, 8 };

    for (int b = 0; b < 6; ++b)
    {
        stage->setDistortionType (types[b]);
        reference.setDistortionType (types[b]);
        juce::AudioBuffer<float> blockOurs (ours.getArrayOfWritePointers(), 2, b * 1000, 1000);
        juce::AudioBuffer<float> blockTheirs (theirs.getArrayOfWritePointers(), 2, b * 1000, 1000);
        run (*stage, blockOurs);
        reference.process (blockTheirs);
    }

    EXPECT_EQ (compare (ours, theirs).mismatches, 0);
}
