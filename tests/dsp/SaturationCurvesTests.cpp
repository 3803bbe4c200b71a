#include <gtest/gtest.h>

#include "VectorMath.h"
#include "dsp/ReferenceSaturation.h"
#include "dsp/SaturationStageSupport.h"
#include "support/FloatBits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// The saturation curves: the stage's scalar shapers and VectorMath's tanh and sin behind the vector ones.

using tarvo::test::bitsOf;
using tarvo::test::fromBits;
using tarvo::test::makeStage;
using tarvo::test::ReferenceSaturation;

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
