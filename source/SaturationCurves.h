/*
 * Memoryless waveshapers: an output sample depends on its input sample alone, and nothing is kept
 * between calls. Control enters through visit(), which turns the runtime curve into a type, so a
 * visitor can hold its sample loop with the curve fixed at compile time. The kernels overwrite
 * their input. Curves with numbers of their own load them from a constant table per vector width,
 * and tanh and sin are left to VectorMath and WideVectorMath.
 */
#pragma once

#include "SaturationType.h"
#include "VectorMath.h"
#include "WideVectorMath.h"

#include <algorithm>
#include <cmath>

/** Each curve of SaturationCurve three times: value() in scalar form with the single-precision library
    functions (what MultiSaturation::getShaper() hands out), apply() on count vectors of four lanes in
    place, with the same operations in the same order and VectorMath's tanh and sin, and applyWide() on
    count vectors of eight lanes (AVX2 only), which gives each lane the bits apply<2 * count>() gives it. */
namespace SaturationCurves
{
// The curves' own numbers, each in all four lanes.
struct CurveLanes
{
    // value() spells the same numbers as literals, so a change here needs the same change there
    // and in WideCurveLanes.
    __m128 one = VectorMath::splat (1.0f), minusOne = VectorMath::splat (-1.0f), half = VectorMath::splat (0.5f);
    __m128 offset = VectorMath::splat (0.1f), minusOffset = VectorMath::splat (-0.1f);
    __m128 tube2Offset = VectorMath::splat (0.08f), tube2Tanh = VectorMath::splat (0.72f),
           tube2Clamp = VectorMath::splat (0.28f);
    __m128 soft = VectorMath::splat (0.2f);
};

inline const CurveLanes constants{};

// The same numbers in eight lanes, for the AVX2 kernels.
struct WideCurveLanes
{
    __m256 one = WideVectorMath::splat (1.0f), minusOne = WideVectorMath::splat (-1.0f),
           half = WideVectorMath::splat (0.5f);
    __m256 offset = WideVectorMath::splat (0.1f), minusOffset = WideVectorMath::splat (-0.1f);
    __m256 tube2Offset = WideVectorMath::splat (0.08f), tube2Tanh = WideVectorMath::splat (0.72f),
           tube2Clamp = WideVectorMath::splat (0.28f);
    __m256 soft = WideVectorMath::splat (0.2f);
};

inline const WideCurveLanes wideConstants{};

// The order of arguments decides the NaN case: -1 < NaN is false, so std::max returns its first
// argument, -1. With x first, NaN would pass std::max and leave std::min as 1.
inline float clampUnit (float x) noexcept
{
    return std::min (1.0f, std::max (-1.0f, x));   // NaN comes out as -1
}

TARVO_VECTOR_INLINE __m128 clampUnit (__m128 x, const CurveLanes& c) noexcept
{
    // maxps returns its second operand when either is NaN, so the limit has to stand second to
    // give -1 as the scalar form does.
    return _mm_min_ps (_mm_max_ps (x, c.minusOne), c.one);
}

TARVO_AVX2_INLINE __m256 clampUnit (__m256 x, const WideCurveLanes& c) noexcept
{
    return _mm256_min_ps (_mm256_max_ps (x, c.minusOne), c.one);
}

struct Clean
{
    static float value (float x) { return std::tanh (x); }

    template <size_t count>
    static TARVO_VECTOR_INLINE void apply (__m128* x) noexcept
    {
        VectorMath::tanh<count> (x);
    }

    template <size_t count>
    static TARVO_AVX2_INLINE void applyWide (__m256* x) noexcept
    {
        WideVectorMath::tanh<count> (x);
    }
};

struct Tube
{
    // The offset makes the curve asymmetric about zero, and silence does not map to silence: x = 0
    // gives tanh (0.1), about 0.0997.
    static float value (float x) { return std::tanh (x + 0.1f); }

    template <size_t count>
    static TARVO_VECTOR_INLINE void apply (__m128* x) noexcept
    {
        const auto& c = VectorMath::hidden (constants);

        for (size_t j = 0; j < count; ++j)
            x[j] = _mm_add_ps (x[j], c.offset);

        VectorMath::tanh<count> (x);
    }

    template <size_t count>
    static TARVO_AVX2_INLINE void applyWide (__m256* x) noexcept
    {
        const auto& c = VectorMath::hidden (wideConstants);

        for (size_t j = 0; j < count; ++j)
            x[j] = _mm256_add_ps (x[j], c.offset);

        WideVectorMath::tanh<count> (x);
    }
};

struct Tube2
{
    // The weights add up to 1, so the output stays within -1..1. For x = 1 it is 0.72 * tanh
    // (1.08) + 0.28 * 1, about 0.571 + 0.28 = 0.851. NaN stays NaN through the tanh term, although
    // the clamp turns it into -1.
    static float value (float x) { return 0.72f * std::tanh (x + 0.08f) + 0.28f * clampUnit (x); }

    template <size_t count>
    static TARVO_VECTOR_INLINE void apply (__m128* x) noexcept
    {
        const auto& c = VectorMath::hidden (constants);
        // tanh works in place, so it gets a shifted copy: the clamp term below still needs the
        // unshifted x.
        __m128 shifted[count];

        for (size_t j = 0; j < count; ++j)
            shifted[j] = _mm_add_ps (x[j], c.tube2Offset);

        VectorMath::tanh<count> (shifted);

        for (size_t j = 0; j < count; ++j)
            x[j] = _mm_add_ps (_mm_mul_ps (c.tube2Tanh, shifted[j]), _mm_mul_ps (c.tube2Clamp, clampUnit (x[j], c)));
    }

    template <size_t count>
    static TARVO_AVX2_INLINE void applyWide (__m256* x) noexcept
    {
        const auto& c = VectorMath::hidden (wideConstants);
        __m256 shifted[count];

        for (size_t j = 0; j < count; ++j)
            shifted[j] = _mm256_add_ps (x[j], c.tube2Offset);

        WideVectorMath::tanh<count> (shifted);

        for (size_t j = 0; j < count; ++j)
            x[j] = _mm256_add_ps (_mm256_mul_ps (c.tube2Tanh, shifted[j]),
                                  _mm256_mul_ps (c.tube2Clamp, clampUnit (x[j], c)));
    }
};

struct Hard
{
    // Linear within -1..1 and flat outside: 0.4 stays 0.4 and 1.7 becomes 1. The one curve here
    // that turns NaN into a number.
    static float value (float x) { return clampUnit (x); }

    template <size_t count>
    static TARVO_VECTOR_INLINE void apply (__m128* x) noexcept
    {
        const auto& c = VectorMath::hidden (constants);

        for (size_t j = 0; j < count; ++j)
            x[j] = clampUnit (x[j], c);
    }

    template <size_t count>
    static TARVO_AVX2_INLINE void applyWide (__m256* x) noexcept
    {
        const auto& c = VectorMath::hidden (wideConstants);

        for (size_t j = 0; j < count; ++j)
            x[j] = clampUnit (x[j], c);
    }
};

struct Soft
{
    // Not monotonic: it peaks at x = sqrt (5), about 2.236, with 1.118, and falls back towards 0
    // beyond, so x = 1 gives 0.833 and x = 10 gives 0.476. The denominator is at least 1, so there
    // is no division by zero; infinity gives NaN.
    static float value (float x) { return x / (x * x * 0.2f + 1.0f); }

    template <size_t count>
    static TARVO_VECTOR_INLINE void apply (__m128* x) noexcept
    {
        const auto& c = VectorMath::hidden (constants);

        for (size_t j = 0; j < count; ++j)
        {
            const auto denominator = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (x[j], x[j]), c.soft), c.one);
            x[j] = _mm_div_ps (x[j], denominator);
        }
    }

    template <size_t count>
    static TARVO_AVX2_INLINE void applyWide (__m256* x) noexcept
    {
        const auto& c = VectorMath::hidden (wideConstants);

        for (size_t j = 0; j < count; ++j)
        {
            // Multiply and add stay separate: a fused multiply-add would round once instead of
            // twice and break the bit match with apply().
            const auto denominator = _mm256_add_ps (_mm256_mul_ps (_mm256_mul_ps (x[j], x[j]), c.soft), c.one);
            x[j] = _mm256_div_ps (x[j], denominator);
        }
    }
};

struct Sinner
{
    // A sine folds loud input back instead of flattening it: the output reaches 1 near x = 1.47
    // and falls again after that.
    static float value (float x) { return std::sin (x + 0.1f); }

    template <size_t count>
    static TARVO_VECTOR_INLINE void apply (__m128* x) noexcept
    {
        const auto& c = VectorMath::hidden (constants);

        for (size_t j = 0; j < count; ++j)
            x[j] = _mm_add_ps (x[j], c.offset);

        // sin() picks its reduction from the shifted values, so 1.45 already counts as 1.55,
        // beyond sinSmallLimit. A count above sinGroup has to be a multiple of it, or the
        // static_assert in there stops the build.
        VectorMath::sin<count> (x);
    }

    template <size_t count>
    static TARVO_AVX2_INLINE void applyWide (__m256* x) noexcept
    {
        const auto& c = VectorMath::hidden (wideConstants);

        for (size_t j = 0; j < count; ++j)
            x[j] = _mm256_add_ps (x[j], c.offset);

        WideVectorMath::sin<count> (x);
    }
};

struct Sinner2
{
    // The opposite offsets nearly cancel at rest: x = 0 gives 0.5 * -0.09983 + 0.5 * 0.09967,
    // about -0.00008.
    static float value (float x) { return 0.5f * std::sin (x + (-0.1f)) + 0.5f * std::tanh (x + 0.1f); }

    template <size_t count>
    static TARVO_VECTOR_INLINE void apply (__m128* x) noexcept
    {
        const auto& c = VectorMath::hidden (constants);
        __m128 shifted[count];

        for (size_t j = 0; j < count; ++j)
        {
            // The tanh input has to be taken before the next line overwrites x; in the other order
            // the two offsets would cancel and tanh would see about x itself.
            shifted[j] = _mm_add_ps (x[j], c.offset);
            x[j] = _mm_add_ps (x[j], c.minusOffset);
        }

        VectorMath::tanh<count> (shifted);
        VectorMath::sin<count> (x);

        // 0.5 * sin + 0.5 * tanh: both values are 0 or at least 1e-9 in size (NaN for the library's sin of
        // infinity), so halving each is exact and halving the sum gives the same bits.
        for (size_t j = 0; j < count; ++j)
            x[j] = _mm_mul_ps (c.half, _mm_add_ps (x[j], shifted[j]));
    }

    template <size_t count>
    static TARVO_AVX2_INLINE void applyWide (__m256* x) noexcept
    {
        const auto& c = VectorMath::hidden (wideConstants);
        __m256 shifted[count];

        for (size_t j = 0; j < count; ++j)
        {
            // As in apply(), this copy comes before x is overwritten, and the halving at the end
            // is shared by both terms, which the bit match relies on.
            shifted[j] = _mm256_add_ps (x[j], c.offset);
            x[j] = _mm256_add_ps (x[j], c.minusOffset);
        }

        WideVectorMath::tanh<count> (shifted);
        WideVectorMath::sin<count> (x);

        for (size_t j = 0; j < count; ++j)
            x[j] = _mm256_mul_ps (c.half, _mm256_add_ps (x[j], shifted[j]));
    }
};

/** Calls visitor with a value of the curve's struct: the one place that maps the enum to the code. */
template <typename Visitor>
decltype (auto) visit (SaturationCurve curve, Visitor&& visitor)
{
    // The return type is deduced from all branches, so the visitor has to return the same type for
    // every curve struct or the build fails.
    switch (curve)
    {
        case SaturationCurve::tube:
            return visitor (Tube{});
        case SaturationCurve::tube2:
            return visitor (Tube2{});
        case SaturationCurve::hard:
            return visitor (Hard{});
        case SaturationCurve::soft:
            return visitor (Soft{});
        case SaturationCurve::sinner:
            return visitor (Sinner{});
        case SaturationCurve::sinner2:
            return visitor (Sinner2{});
        case SaturationCurve::clean:
        // A value outside the enum, such as one cast from an integer, gets the tanh of Clean.
        default:
            return visitor (Clean{});
    }
}
}   // namespace SaturationCurves
