#include <gtest/gtest.h>

#include "KernelPath.h"
#include "SaturationCurves.h"
#include "dsp/PreviousCurves.h"
#include "support/FloatBits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
namespace Previous = tarvo::test::PreviousCurves;
using tarvo::test::bitsOf;
using tarvo::test::fromBits;

/** Runs a curve over in, count vectors at a time. */
template <typename Curve, size_t count>
void applyAll (std::vector<float>& samples)
{
    for (size_t i = 0; i + 4 * count <= samples.size(); i += 4 * count)
    {
        __m128 x[count];

        for (size_t j = 0; j < count; ++j)
            x[j] = _mm_loadu_ps (samples.data() + i + 4 * j);

        Curve::template apply<count> (x);

        for (size_t j = 0; j < count; ++j)
            _mm_storeu_ps (samples.data() + i + 4 * j, x[j]);
    }
}

/** Runs a curve's eight-lane form over in, count vectors at a time. AVX2 only. */
template <typename Curve, size_t count>
TARVO_AVX2 void applyAllWide (std::vector<float>& samples)
{
    for (size_t i = 0; i + 8 * count <= samples.size(); i += 8 * count)
    {
        __m256 x[count];

        for (size_t j = 0; j < count; ++j)
            x[j] = _mm256_loadu_ps (samples.data() + i + 8 * j);

        Curve::template applyWide<count> (x);

        for (size_t j = 0; j < count; ++j)
            _mm256_storeu_ps (samples.data() + i + 8 * j, x[j]);
    }
}

/** Vectors per group in which 1.3.0's chain ran a curve: tiles of 8 samples of one channel. */
constexpr size_t previousGroup = 2;

/** Tiles of 16 samples (16 lanes) of ordinary arguments with arguments beyond sin's own reduction (huge,
    infinite, NaN) at each position, alone or one in each half: the groups decide their way together. */
void appendMixedGroups (std::vector<float>& in)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const float huge[] = { 65536.5f, 1.0e6f, -1.0e6f, 3.0e38f, inf, -inf, std::numeric_limits<float>::quiet_NaN() };
    const float ordinary[] = { 0.05f, -0.7f, 1.3f,     -2.9f, 4.4f,  -4.7f, 37.0f, -65535.0f,
                               0.0f,  -0.0f, 1.0e-30f, 1.49f, 1.51f, -9.0f, 0.95f, 1000.0f };

    for (std::uint32_t scale = 0; scale < 64; ++scale)
        for (const auto h : huge)
            for (size_t position = 0; position < 16; ++position)
                for (const auto both : { false, true })
                {
                    for (size_t i = 0; i < 16; ++i)
                        in.push_back (fromBits (bitsOf (ordinary[(i + position) % 16]) + scale));

                    in[in.size() - 16 + position] = h;

                    if (both)
                        in[in.size() - 16 + (position + 8) % 16] = h;
                }
}

/** Inputs: a stride over every bit pattern, in order (groups in one range) and shuffled (groups that mix
    ranges), every value around the curves' thresholds, the special ones, and mixed tiles. */
std::vector<float> inputs()
{
    std::vector<float> in;

    for (std::uint64_t u = 0; u < (1ull << 32); u += 1021)
        in.push_back (fromBits (static_cast<std::uint32_t> (u)));

    for (const auto edge : { 0.1f, 0.9f, 1.0f, 1.1f, 1.4f, 1.5f, 1.6f, 3.14159f, 4.5f, 4.6f, 9.5f, 65536.0f })
        for (const auto sign : { 1.0f, -1.0f })
            for (std::uint32_t step = 0; step < 2048; ++step)
                in.push_back (fromBits (bitsOf (sign * edge) - 1024 + step));

    const auto inf = std::numeric_limits<float>::infinity();

    for (const auto x : { 0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), fromBits (0x7f800001u),
                          fromBits (0xffc00123u), fromBits (1), fromBits (0x807fffffu), 0.1f, -0.1f })
        for (int n = 0; n < 16; ++n)
            in.push_back (x);

    const auto ordered = in.size();

    for (size_t i = 0; i < ordered; ++i)
        in.push_back (in[(i * 2654435761u) % ordered]);

    in.resize (in.size() / 16 * 16);
    appendMixedGroups (in);
    return in;
}

/** The product's curve in groups of count vectors against the previous curve in 1.3.0's groups. */
template <typename Current, typename Before>
void expectSameBits (const char* name, const std::vector<float>& in)
{
    SCOPED_TRACE (name);
    auto b = in;
    applyAll<Before, previousGroup> (b);

    const auto compare = [&] (auto current, const char* grouping)
    {
        auto a = in;
        current (a);
        int mismatches = 0;
        size_t first = 0;

        for (size_t i = 0; i < in.size(); ++i)
            if (bitsOf (a[i]) != bitsOf (b[i]) && mismatches++ == 0)
                first = i;

        EXPECT_EQ (mismatches, 0) << grouping << "; first at input bits " << bitsOf (in[first]) << " (index " << first
                                  << "): " << a[first] << " instead of " << b[first];
    };

    // The chain's tile of 16 samples per channel, and 1.3.0's own grouping.
    compare (applyAll<Current, 4>, "4 vectors of 4 at a time");
    compare (applyAll<Current, 2>, "2 vectors of 4 at a time");

    // The same tiles on eight lanes, where the AVX2 build of the chain can run; a tile of 16 samples also
    // against the baseline build's.
    if (KernelPath::avx2Available())
    {
        compare (applyAllWide<Current, 2>, "2 vectors of 8 at a time");
        compare (applyAllWide<Current, 1>, "1 vector of 8 at a time");

        auto wide = in, baseline = in;
        applyAllWide<Current, 2> (wide);
        applyAll<Current, 4> (baseline);
        size_t differing = 0;

        for (size_t i = 0; i < in.size(); ++i)
            differing += bitsOf (wide[i]) != bitsOf (baseline[i]) ? 1u : 0u;

        EXPECT_EQ (differing, 0u) << "AVX2 against baseline tiles";
    }
}

void expectAllCurvesKeepTheirBits()
{
    const auto in = inputs();
    expectSameBits<SaturationCurves::Clean, Previous::Clean> ("Clean", in);
    expectSameBits<SaturationCurves::Tube, Previous::Tube> ("Tube", in);
    expectSameBits<SaturationCurves::Tube2, Previous::Tube2> ("Tube2", in);
    expectSameBits<SaturationCurves::Hard, Previous::Hard> ("Hard", in);
    expectSameBits<SaturationCurves::Soft, Previous::Soft> ("Soft", in);
    expectSameBits<SaturationCurves::Sinner, Previous::Sinner> ("Sinner", in);
    expectSameBits<SaturationCurves::Sinner2, Previous::Sinner2> ("Sinner2", in);
}
}   // namespace

TEST (CurveBits, EveryCurveGivesThePreviousBits) { expectAllCurvesKeepTheirBits(); }

TEST (CurveBits, EveryCurveGivesThePreviousBitsWithDenormalsFlushed)
{
    const juce::ScopedNoDenormals noDenormals;   // as in processBlock
    expectAllCurvesKeepTheirBits();
}
