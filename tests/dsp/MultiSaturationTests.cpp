#include <gtest/gtest.h>

#include "MultiSaturation.h"
#include "PluginProcessor.h"
#include "VectorMath.h"
#include "dsp/ReferenceSaturation.h"
#include "support/AllocationCounter.h"
#include "support/FloatBits.h"
#include "support/TestSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

using tarvo::test::bitsOf;
using tarvo::test::fromBits;
using tarvo::test::ReferenceSaturation;
using tarvo::test::TestSignal;

namespace
{
constexpr float plusOneDb = 1.1220185f;

std::unique_ptr<MultiSaturation> makeStage (double sampleRate, float amount, int type)
{
    auto stage = std::make_unique<MultiSaturation>();
    stage->setAmount (amount);
    stage->setDistortionType (type);
    stage->prepare (sampleRate);
    return stage;
}

/** What processBlock does around the stage. */
void run (MultiSaturation& stage, juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedNoDenormals noDenormals;
    stage.process (buffer);
}

/** Runs source through the stage block by block; returns the output. */
juce::AudioBuffer<float> render (MultiSaturation& stage, const juce::AudioBuffer<float>& source, int blockSize)
{
    juce::AudioBuffer<float> output (source);

    for (int start = 0; start < source.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, source.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        run (stage, block);
    }

    return output;
}

struct Difference
{
    int mismatches = 0;
    float largest = 0.0f;
};

Difference compare (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start = 0)
{
    Difference d;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = start; i < a.getNumSamples(); ++i)
        {
            const auto x = a.getSample (ch, i), y = b.getSample (ch, i);

            if (std::memcmp (&x, &y, sizeof (float)) != 0)
            {
                ++d.mismatches;
                d.largest = std::max (d.largest, std::abs (x - y));
            }
        }

    return d;
}

}   // namespace

//==============================================================================
TEST (SaturationGains, FollowAmountAndTypeTable)
{
    struct Row
    {
        int type;
        float amount, drive, output, typeGain;
    };

    const Row rows[] = {
        { 1, 0.0f, 1.0f, 1.0f, plusOneDb },
        { 4, 0.0f, 1.0f, 1.0f, 1.0f },
        { 6, 0.0f, 1.0f, 1.0f, plusOneDb },
        { 1, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
        { 4, 1.0f, 3.9810717f, 0.59566212f, 1.0f },
        { 6, 1.0f, 3.9810717f, 0.50118721f, plusOneDb },
        { 1, 0.5f, 1.9952623f, 0.74989420f, plusOneDb },
        { 2, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
        { 3, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
        { 5, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
        { 7, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
        { 8, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
        { 0, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
        { 9, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
        { 24, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String ("type ") + juce::String (row.type) + " amount " + juce::String (row.amount));
        const auto stage = makeStage (48000.0, row.amount, row.type);
        EXPECT_FLOAT_EQ (stage->getDriveGain().getCurrentValue(), row.drive);
        EXPECT_FLOAT_EQ (stage->getOutputGain().getCurrentValue(), row.output);
        EXPECT_EQ (stage->getTypeGain(), row.typeGain);
    }

    EXPECT_EQ (bitsOf (plusOneDb), 0x3F8F9E4Du);
}

TEST (SaturationGains, TypesWithoutARowUseTheDefaultCurve)
{
    const auto clean = makeStage (48000.0, 1.0f, 1);

    for (const int type : { 0, 8, 9, 24, -3 })
    {
        const auto stage = makeStage (48000.0, 1.0f, type);
        EXPECT_EQ (stage->getCompensationDbPerUnit(), -5.0f) << type;

        for (const float x : { -2.0f, -0.3f, 0.0f, 0.7f, 5.0f })
            EXPECT_EQ (stage->getShaper() (x), tanhf (x)) << type;
    }
}

TEST (SaturationGains, OnlyTarvoXSoundsLikeAnEarlierType)
{
    // The demo's table marks rows that must be identical; a Type given its own curve or gains loses the mark.
    for (int type = 1; type <= SaturationType::count; ++type)
        EXPECT_EQ (SaturationType::sameSoundAs (type), type == 8 ? 1 : 0) << type;

    auto tarvoX = makeStage (48000.0, 0.5f, 8), clean = makeStage (48000.0, 0.5f, 1);
    for (const float x : { -2.0f, -0.3f, 0.0f, 0.7f, 5.0f })
        EXPECT_EQ (tarvoX->getShaper() (x), clean->getShaper() (x)) << x;
    EXPECT_EQ (tarvoX->getCompensationDbPerUnit(), clean->getCompensationDbPerUnit());
}

TEST (LevelDetector, CoefficientsFromTheSampleRate)
{
    LevelDetector detector;
    EXPECT_EQ (detector.timeConstant, -0.9996723408132061);
    detector.envelope = 0.25;
    detector.prepare (44100.0);
    EXPECT_NEAR (detector.attackCoefficient, 0.10364012, 5.0e-9);
    EXPECT_NEAR (detector.releaseCoefficient, 0.99992444, 5.0e-9);
    EXPECT_EQ (detector.envelope, 0.25);   // kept

    detector.prepare (44100.3);
    EXPECT_EQ (detector.detectorSampleRate, (double) 44100.3f);
}

//==============================================================================
TEST (SaturationCurves, ShaperValues)
{
    struct Case
    {
        int type;
        float x, expected;
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { 4, 3.0f, 1.0f },
        { 4, -3.0f, -1.0f },
        { 4, 0.5f, 0.5f },
        { 4, nan, -1.0f },
        { 5, 1.0f, 1.0f / 1.2f },
        { 2, 0.0f, 0.09966800f },
        { 6, 0.0f, 0.09983342f },
        { 1, 0.0f, 0.0f },
        { 3, 0.0f, 0.72f * tanhf (0.08f) },
        { 7, 0.0f, 0.5f * sinf (-0.1f) + 0.5f * tanhf (0.1f) },
    };

    for (const auto& c : cases)
    {
        const auto stage = makeStage (48000.0, 0.0f, c.type);
        EXPECT_FLOAT_EQ (stage->getShaper() (c.x), c.expected) << "type " << c.type << " x " << c.x;
    }

    // "Soft" is not monotonic above sqrt(5).
    const auto soft = makeStage (48000.0, 0.0f, 5);
    EXPECT_GT (soft->getShaper() (2.0f), soft->getShaper() (4.0f));

    // Every curve, bit for bit as the plain formula with the library functions.
    for (int type = 0; type <= 8; ++type)
    {
        const auto stage = makeStage (48000.0, 0.0f, type);
        const auto reference = ReferenceSaturation::curveForType (type);

        for (float x = -6.0f; x <= 6.0f; x += 0.0371f)
            EXPECT_EQ (bitsOf (stage->getShaper() (x)), bitsOf (reference (x))) << "type " << type << " x " << x;
    }
}

namespace
{
/** Distance in ulp along the line of floats, where -0 meets +0. */
std::int64_t ulpDistance (float a, float b)
{
    const auto order = [] (float f)
    {
        const auto b32 = static_cast<std::int64_t> (static_cast<std::int32_t> (bitsOf (f)));
        return b32 < 0 ? static_cast<std::int64_t> (INT32_MIN) - b32 : b32;
    };
    return std::llabs (order (a) - order (b));
}
}   // namespace

TEST (SaturationCurves, VectorFunctionsAreWithinTwoUlpOfTheLibrary)
{
    // benchmarks/CurveAccuracy.cpp runs the same comparison over all 2^32 inputs; this is a sample of it.
    struct Function
    {
        const char* name;
        float (*library) (float);
        __m128 (*one) (__m128);   // every lane through both ranges of the function
        void (*two) (__m128*);    // two vectors, one range when their lanes share it
        float otherRange;         // sends a group the other way (tanh above 1, sin reduced in double)
    };

    const Function functions[] = {
        { "tanh", [] (float x) { return tanhf (x); }, [] (__m128 v) { return VectorMath::tanh (v); },
          [] (__m128* v) { VectorMath::tanh<2> (v); }, 3.0f },
        { "sin", [] (float x) { return sinf (x); }, [] (__m128 v) { return VectorMath::sin (v); },
          [] (__m128* v) { VectorMath::sin<2> (v); }, 100.0f },
    };

    const auto inf = std::numeric_limits<float>::infinity();
    const float special[] = { 0.0f,        -0.0f,      fromBits (1), fromBits (0x807fffffu),
                              1.0e-30f,    -3.0e-8f,   0.9999999f,   1.0f,
                              -1.0000001f, 0.5f,       8.99f,        9.0f,
                              9.0109f,     9.5f,       10.0f,        44.0f,
                              1.0e30f,     -3.4e38f,   3.1415927f,   -6.2831855f,
                              4.5f,        4.5000005f, 65536.0f,     65536.01f,
                              -1.0e6f,     inf,        -inf,         std::numeric_limits<float>::quiet_NaN() };

    for (const auto& function : functions)
    {
        SCOPED_TRACE (function.name);
        std::int64_t worst = 0;
        int faults = 0;
        std::uint32_t firstFault = 0;

        const auto check = [&] (const float* in, const float* out, int n)
        {
            for (int j = 0; j < n; ++j)
            {
                const auto expected = function.library (in[j]);
                const auto bothNan = std::isnan (expected) && std::isnan (out[j]);
                const auto signDiffers = expected == 0.0f && std::signbit (expected) != std::signbit (out[j]);

                if (bothNan)
                    continue;

                const auto distance =
                    std::isnan (expected) || std::isnan (out[j]) ? 1000 : ulpDistance (expected, out[j]);
                worst = std::max (worst, distance);

                if ((distance > 2 || signDiffers) && faults++ == 0)
                    firstFault = bitsOf (in[j]);
            }
        };

        // Strided over every bit pattern: neighbouring values in one call (one range), then lanes from far
        // apart (mixed ranges), then each vector alone through both ranges.
        for (std::uint64_t u = 0; u < (1ull << 32); u += 4 * 1021)
            for (const std::uint32_t spread : { 1u, 0x40000000u })
            {
                alignas (16) float in[8], out[8];

                for (std::uint32_t j = 0; j < 8; ++j)
                    in[j] = fromBits (static_cast<std::uint32_t> (u) + j * spread);

                __m128 v[2] = { _mm_load_ps (in), _mm_load_ps (in + 4) };
                function.two (v);
                _mm_store_ps (out, v[0]);
                _mm_store_ps (out + 4, v[1]);
                check (in, out, 8);

                _mm_store_ps (out, function.one (_mm_load_ps (in)));
                check (in, out, 4);
            }

        for (const auto x : special)
        {
            alignas (16) float in[8], out[8];
            std::fill (in, in + 8, x);
            _mm_store_ps (out, function.one (_mm_set1_ps (x)));
            check (in, out, 4);

            // Among ordinary values of the other ranges.
            in[1] = 0.25f;
            in[6] = function.otherRange;
            __m128 v[2] = { _mm_load_ps (in), _mm_load_ps (in + 4) };
            function.two (v);
            _mm_store_ps (out, v[0]);
            _mm_store_ps (out + 4, v[1]);
            check (in, out, 8);
        }

        EXPECT_LE (worst, 2);
        EXPECT_EQ (faults, 0) << "first at bit pattern " << firstFault;
    }
}

//==============================================================================
TEST (SaturationOversampler, EqualsJucesMaximumQualityConstructor)
{
    juce::dsp::Oversampling<float> stages (2);
    MultiSaturation::addOversamplingStages (stages);
    stages.initProcessing (16384);
    juce::dsp::Oversampling<float> juces (2, 5, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                          false);
    juces.initProcessing (16384);

    EXPECT_EQ (stages.getOversamplingFactor(), 32u);
    EXPECT_EQ (stages.getLatencyInSamples(), juces.getLatencyInSamples());

    EXPECT_EQ (PolyphaseOversampler::factor, 32);

    auto a = TestSignal().render (2, 1000);
    auto b = a;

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

//==============================================================================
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

//==============================================================================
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
        EXPECT_EQ (ramp.getCurrentValue(), c.drive ? 3.9810717f : 0.56234133f);
    }

    // Half-way the drive ramp is half-way: it is linear.
    auto stage = makeStage (48000.0, 0.0f, 1);
    stage->setAmount (1.0f);
    juce::AudioBuffer<float> half (2, 30);
    half.clear();
    run (*stage, half);
    EXPECT_NEAR (stage->getDriveGain().getCurrentValue(), 1.0f + (3.9810717f - 1.0f) / 2.0f, 1.0e-3f);
}

TEST (SaturationRamps, PrepareSettlesAndTypeTouchesOnlyTheOutputTarget)
{
    auto stage = makeStage (48000.0, 0.0f, 1);
    stage->setAmount (1.0f);
    juce::AudioBuffer<float> buffer (2, 10);
    buffer.clear();
    run (*stage, buffer);
    ASSERT_TRUE (stage->getDriveGain().isSmoothing());

    const auto envelope = stage->getLevelDetector().envelope;
    stage->prepare (48000.0);
    EXPECT_FALSE (stage->getDriveGain().isSmoothing());
    EXPECT_FALSE (stage->getOutputGain().isSmoothing());
    EXPECT_EQ (stage->getDriveGain().getCurrentValue(), 3.9810717f);
    EXPECT_EQ (stage->getOutputGain().getCurrentValue(), 0.56234133f);
    EXPECT_EQ (stage->getLevelDetector().envelope, envelope);

    stage->setDistortionType (6);   // "Sinner"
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
            EXPECT_LT (difference.mismatches, channels * 20000 / 20);
        }

        EXPECT_EQ (whole->getLevelDetector().envelope, pieces->getLevelDetector().envelope);
    }
}

TEST (SaturationBlocks, MonoUsesChannelZeroAndStereoSharesOneLevel)
{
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
    EXPECT_GT (rightPeak, 2.0f * alonePeak);
}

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
        outQuiet.applyGain (2.0f);

        const auto peak = tarvo::test::peakOf (outLoud, 2000);
        float largest = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 2000; i < 6000; ++i)
                largest = std::max (largest, std::abs (outLoud.getSample (ch, i) - outQuiet.getSample (ch, i)));

        EXPECT_LE (largest, 1.0e-5f * peak) << "type " << type;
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
            juce::AudioBuffer<float> blockP (outPoisoned.getArrayOfWritePointers(), c.channels, b * 480, 480);
            juce::AudioBuffer<float> blockC (outClean.getArrayOfWritePointers(), c.channels, b * 480, 480);

            if (b == 10)
                blockP.setSample (c.poisonedChannel, 200, c.value);

            run (*poisoned, blockP);
            run (*clean, blockC);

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

        EXPECT_LT (largest, 1.0e-3f * peak);
    }
}

TEST (SaturationMends, DenormalsAreFlushedInTheRealTimePath)
{
    DistortionAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    DistortionAudioProcessor reference;
    reference.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> tiny (2, 512), zeros (2, 512);
    juce::MidiBuffer midi;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            tiny.setSample (ch, i,
                            (i % 2 == 0 ? 1.0f : -1.0f) * fromBits (0x00000400u + static_cast<std::uint32_t> (i)));

    zeros.clear();
    const auto modeBefore = _mm_getcsr();
    processor.processBlock (tiny, midi);
    reference.processBlock (zeros, midi);
    EXPECT_EQ (_mm_getcsr(), modeBefore);   // restored for the host

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            EXPECT_EQ (tiny.getSample (ch, i), zeros.getSample (ch, i));
}

//==============================================================================
TEST (SaturationProcessor, BypassIsBitExactAndFreezesTheState)
{
    const auto signal = TestSignal().render (2, 3 * 512);
    DistortionAudioProcessor bypassing, straight;
    juce::MidiBuffer midi;

    for (auto* p : { &bypassing, &straight })
    {
        p->getParameters()[0]->setValue (0.7f);
        p->prepareToPlay (48000.0, 512);
    }

    auto first = tarvo::test::slice (signal, 0, 512);
    auto firstStraight = first;
    bypassing.processBlock (first, midi);
    straight.processBlock (firstStraight, midi);

    bypassing.getParameters()[1]->setValue (1.0f);
    ASSERT_TRUE (bypassing.isBypassed());
    auto dry = tarvo::test::slice (signal, 512, 512);
    const auto input = dry;
    bypassing.processBlock (dry, midi);
    EXPECT_EQ (compare (dry, input).mismatches, 0);
    bypassing.getParameters()[1]->setValue (0.0f);

    auto next = tarvo::test::slice (signal, 1024, 512);
    auto nextStraight = next;
    bypassing.processBlock (next, midi);
    straight.processBlock (nextStraight, midi);
    EXPECT_EQ (compare (next, nextStraight).mismatches, 0);
}

TEST (SaturationProcessor, ProcessBlockAllocatesNothing)
{
    {
        const tarvo::test::AllocationCounter counter;
        auto probe = std::make_unique<int> (1);
        EXPECT_GE (counter.getCount(), 1u);   // the counter sees allocations at all
    }

    if (tarvo::test::AllocationCounter::countsMalloc())
    {
        const tarvo::test::AllocationCounter counter;
        void* volatile kept = std::malloc (100);   // volatile: the pair must not be optimised away
        std::free (kept);
        EXPECT_GE (counter.getCount(), 1u);
    }

    for (const int channels : { 1, 2 })
        for (const int blockSize : { 1, 7, 512, 4096, 8192, 20000 })
        {
            DistortionAudioProcessor processor;
            processor.prepareToPlay (48000.0, blockSize);
            auto buffer = TestSignal().render (channels, blockSize);
            juce::MidiBuffer midi;
            std::size_t allocations = 0;

            for (int round = 0; round < 4; ++round)
            {
                processor.getParameters()[0]->setValue (0.25f * (float) round);
                processor.getParameters()[2]->setValue ((float) (1 + 2 * round) / 24.0f);

                const tarvo::test::AllocationCounter counter;
                processor.processBlock (buffer, midi);
                allocations += counter.getCount();
            }

            EXPECT_EQ (allocations, 0u) << channels << " channels, " << blockSize << " samples";
        }
}
