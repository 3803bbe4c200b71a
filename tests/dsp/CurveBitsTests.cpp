#include <gtest/gtest.h>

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

/** Inputs: a stride over every bit pattern, in order (groups in one range) and shuffled (groups that mix
    ranges), every value around the curves' thresholds, and the special ones. */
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
    return in;
}

template <typename Current, typename Before>
void expectSameBits (const char* name, const std::vector<float>& in)
{
    SCOPED_TRACE (name);

    const auto compare = [&] (auto current, auto before, int count)
    {
        auto a = in, b = in;
        current (a);
        before (b);
        int mismatches = 0;
        size_t first = 0;

        for (size_t i = 0; i < in.size(); ++i)
            if (bitsOf (a[i]) != bitsOf (b[i]) && mismatches++ == 0)
                first = i;

        EXPECT_EQ (mismatches, 0) << count << " vectors at a time; first at input bits " << bitsOf (in[first]) << ": "
                                  << a[first] << " instead of " << b[first];
    };

    compare (applyAll<Current, 1>, applyAll<Before, 1>, 1);
    compare (applyAll<Current, 2>, applyAll<Before, 2>, 2);
    compare (applyAll<Current, 4>, applyAll<Before, 4>, 4);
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
