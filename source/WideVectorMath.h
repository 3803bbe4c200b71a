/*
 * Evaluates tanh and sin in place on packs of eight-float vectors. The pack functions first
 * compare the magnitudes of all lanes with fixed thresholds, then take one branch for the whole
 * pack, so the common cases skip work that only outlying lanes need. Both functions compute on
 * magnitudes and put the sign back at the end, and both read their coefficients from one shared
 * constant table. A change in the order or grouping of the arithmetic here changes the rounding,
 * so it has to be made in VectorMath as well.
 */
#pragma once

#include "VectorMath.h"

#include <immintrin.h>

// Code for AVX2 machines only, chosen at run time: AVX2's instructions without FMA, whose fused
// rounding would change the results.
#if defined(__GNUC__)
#define TARVO_AVX2 __attribute__ ((target ("avx2")))
// A function with this attribute can only be inlined into a caller that is itself compiled for
// AVX2, so callers need TARVO_AVX2 or an equivalent target.
#define TARVO_AVX2_INLINE inline __attribute__ ((always_inline, target ("avx2")))
#else
#error "The AVX2 kernels are written for GCC and Clang"
#endif

/** VectorMath's tanh and sin on eight lanes: the same operations in the same order on each lane, so that
    every lane gets the bits VectorMath gives it. Vector j of eight lanes holds the lanes of VectorMath's
    vectors 2j and 2j + 1, and the functions for count vectors choose their way for all of them together,
    as VectorMath's for 2 * count vectors do; sin's library groups (VectorMath::sinGroup vectors of four)
    are one vector here. The rare ways (double-precision reduction, the library) run four lanes at a time
    through VectorMath's own code. Call only where AVX2 is available. */
class WideVectorMath
{
public:
    static_assert (VectorMath::sinGroup == 2, "one eight-lane vector is one library group");

    // Both formulas run on all lanes and the mask picks one result for each. The magnitude result
    // has a clear sign bit, so OR-ing in the sign of x is enough, and -0 stays -0. A NaN fails the
    // ordered comparison and goes to tanhFromOne, which passes it on.
    static TARVO_AVX2_INLINE __m256 tanh (__m256 x) noexcept
    {
        const auto& c = VectorMath::hidden (constants);
        const auto ax = _mm256_andnot_ps (c.signBit, x);
        const auto below = _mm256_cmp_ps (ax, c.one, _CMP_LT_OS);
        return _mm256_or_ps (select (below, tanhBelowOne (ax, c), tanhFromOne (ax, c)), _mm256_and_ps (x, c.signBit));
    }

    // Needs count of at least 1, since x[0] is read before the loop.
    template <size_t count>
    static TARVO_AVX2_INLINE void tanh (__m256* x) noexcept
    {
        const auto& c = VectorMath::hidden (constants);
        auto allBelow = _mm256_cmp_ps (_mm256_andnot_ps (c.signBit, x[0]), c.one, _CMP_LT_OS), anyBelow = allBelow;

        for (size_t j = 1; j < count; ++j)
        {
            const auto lanesBelow = _mm256_cmp_ps (_mm256_andnot_ps (c.signBit, x[j]), c.one, _CMP_LT_OS);
            allBelow = _mm256_and_ps (allBelow, lanesBelow);
            anyBelow = _mm256_or_ps (anyBelow, lanesBelow);
        }

        // A bit of above is set when no vector is below one in that lane position. With a single
        // small lane in the whole pack, below is 0 and above lacks one bit, so neither equals 0xff
        // and the mixed branch runs.
        const auto below = _mm256_movemask_ps (allBelow), above = _mm256_movemask_ps (anyBelow) ^ 0xff;

        if (below == 0xff)
        {
            for (size_t j = 0; j < count; ++j)
                x[j] = _mm256_or_ps (tanhBelowOne (_mm256_andnot_ps (c.signBit, x[j]), c),
                                     _mm256_and_ps (x[j], c.signBit));
        }
        else if (above == 0xff)
        {
            for (size_t j = 0; j < count; ++j)
                x[j] =
                    _mm256_or_ps (tanhFromOne (_mm256_andnot_ps (c.signBit, x[j]), c), _mm256_and_ps (x[j], c.signBit));
        }
        else
        {
            for (size_t j = 0; j < count; ++j)
                x[j] = tanh (x[j]);
        }
    }

    /** The ways of VectorMath::sin<2 * count>, on the same lanes. */
    template <size_t count>
    static TARVO_AVX2_INLINE void sin (__m256* x) noexcept
    {
        const auto& c = VectorMath::hidden (constants);
        __m256 ax[count];
        auto beyondSmall = _mm256_setzero_ps();

        for (size_t j = 0; j < count; ++j)
        {
            ax[j] = _mm256_andnot_ps (c.signBit, x[j]);
            // The unordered comparison is true for NaN, so a NaN counts as beyond this limit and
            // the two tested later, and ends in the library branch.
            beyondSmall = _mm256_or_ps (beyondSmall, _mm256_cmp_ps (ax[j], c.sinSmallLimit, _CMP_NLE_UQ));
        }

        // With every lane this small no multiple of pi is removed: x itself is the reduced
        // argument and n is zero.
        if (_mm256_movemask_ps (beyondSmall) == 0)
        {
            for (size_t j = 0; j < count; ++j)
                x[j] = sinReduced (x[j], _mm256_setzero_si256(), c);

            return;
        }

        auto farther = _mm256_setzero_ps(), outside = _mm256_setzero_ps();

        for (size_t j = 0; j < count; ++j)
        {
            farther = _mm256_or_ps (farther, _mm256_cmp_ps (ax[j], c.sinNearLimit, _CMP_NLE_UQ));
            outside = _mm256_or_ps (outside, _mm256_cmp_ps (ax[j], c.sinLimit, _CMP_NLE_UQ));
        }

        if (_mm256_movemask_ps (farther) == 0)
        {
            for (size_t j = 0; j < count; ++j)
            {
                // Rounds to the nearest multiple of pi, which leaves r within about half of pi of
                // zero. The arithmetic for x = 4: 4 * 0.3183 = 1.273, n = 1, r = 0.8584, and the
                // odd n makes the result -0.7568.
                const auto n = _mm256_cvtps_epi32 (_mm256_mul_ps (x[j], c.invPiFloat));
                const auto nf = _mm256_cvtepi32_ps (n);
                // Pi is subtracted in two parts, which together hold more digits than one float
                // can. The large part goes first to cancel most of x; adding the parts beforehand
                // would round the small one away.
                const auto r = _mm256_sub_ps (_mm256_sub_ps (x[j], _mm256_mul_ps (nf, c.piHiFloat)),
                                              _mm256_mul_ps (nf, c.piLoFloat));
                x[j] = sinReduced (r, n, c);
            }
        }
        else if (_mm256_movemask_ps (outside) == 0)
        {
            const auto& narrow = VectorMath::hidden (VectorMath::constants);

            for (size_t j = 0; j < count; ++j)
                x[j] = fromHalves (VectorMath::sinReducedInDouble (lowHalf (x[j]), narrow),
                                   VectorMath::sinReducedInDouble (highHalf (x[j]), narrow));
        }
        else if constexpr (count > 1)
        {
            // Each vector chooses again by itself, so one outlying lane sends only its own eight
            // lanes to the library, while a neighbour may still take a polynomial.
            for (size_t j = 0; j < count; ++j)
                sin<1> (x + j);
        }
        else
        {
            x[0] = fromHalves (VectorMath::sinLibrary (lowHalf (x[0])), VectorMath::sinLibrary (highHalf (x[0])));
        }
    }

    static TARVO_AVX2_INLINE __m128 lowHalf (__m256 x) noexcept { return _mm256_castps256_ps128 (x); }
    static TARVO_AVX2_INLINE __m128 highHalf (__m256 x) noexcept { return _mm256_extractf128_ps (x, 1); }
    static TARVO_AVX2_INLINE __m256 fromHalves (__m128 low, __m128 high) noexcept
    {
        // The cast leaves the upper four lanes undefined; the insert is what fills them.
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1);
    }

    // Brace initialization works in a constant expression, where the set1 intrinsic does not.
    static constexpr TARVO_AVX2 __m256 splat (float v) noexcept { return __m256{ v, v, v, v, v, v, v, v }; }

private:
    /** VectorMath's constants on eight lanes, those of the rare ways excepted. */
    struct ApproximationLanes
    {
        // signBit has only the top bit of each lane set: AND extracts the sign, AND-NOT gives the
        // magnitude.
        __m256 one = splat (1.0f), two = splat (2.0f), signBit = splat (-0.0f);

        __m256 tanh0 = splat (-0.33333295431913170829f), tanh1 = splat (0.13332344572999244207f),
               tanh2 = splat (-0.053879802708092535566f), tanh3 = splat (0.021486657559751166408f),
               tanh4 = splat (-0.0079461064168864047165f), tanh5 = splat (0.0023013645890377094666f),
               tanh6 = splat (-0.00035845200182249693009f);

        // Coefficients of 2^f in ascending powers of f, from the constant term exp20 to the fifth
        // power exp25.
        __m256 exp20 = splat (1.0000000716546416382f), exp21 = splat (0.69314696706526492761f),
               exp22 = splat (0.24022119723969178047f), exp23 = splat (0.05550713272875391178f),
               exp24 = splat (0.0096755413310213911451f), exp25 = splat (0.0013276472167819943329f);

        // At 9.5 the formula gives 1 - 1.1e-8, which rounds to 1 in a float, so clamping there
        // loses nothing and keeps the exponent k at 27 or less.
        __m256 saturation = splat (9.5f);
        __m256 twoOverLn2 = splat (2.8853900817779268f);

        __m256 sin0 = splat (-0.16666659550428602672f), sin1 = splat (0.008333066246092743791f),
               sin2 = splat (-0.00019809602902308802943f), sin3 = splat (2.6057806382725954885e-6f);

        // Taken from VectorMath so that both classes switch ways at the same magnitudes.
        __m256 sinLimit = splat (VectorMath::sinLimit), sinNearLimit = splat (VectorMath::sinNearLimit),
               sinSmallLimit = splat (VectorMath::sinSmallLimit);
        __m256 invPiFloat = splat (0.31830987334251404f);
        __m256 piHiFloat = splat (3.141592502593994f), piLoFloat = splat (1.5099580252808664e-07f);
    };

    static const ApproximationLanes constants;

    static TARVO_AVX2_INLINE __m256 select (__m256 mask, __m256 ifTrue, __m256 ifFalse) noexcept
    {
        return _mm256_or_ps (_mm256_and_ps (mask, ifTrue), _mm256_andnot_ps (mask, ifFalse));
    }

    // Computes ax + ax^3 * p(ax^2), with p evaluated by Horner's rule. For ax = 0.5: u = 0.25, p =
    // -0.30306, and 0.5 + 0.125 * p = 0.46212.
    static TARVO_AVX2_INLINE __m256 tanhBelowOne (__m256 ax, const ApproximationLanes& c) noexcept
    {
        const auto u = _mm256_mul_ps (ax, ax);
        auto p = _mm256_add_ps (_mm256_mul_ps (c.tanh6, u), c.tanh5);
        p = _mm256_add_ps (_mm256_mul_ps (p, u), c.tanh4);
        p = _mm256_add_ps (_mm256_mul_ps (p, u), c.tanh3);
        p = _mm256_add_ps (_mm256_mul_ps (p, u), c.tanh2);
        p = _mm256_add_ps (_mm256_mul_ps (p, u), c.tanh1);
        p = _mm256_add_ps (_mm256_mul_ps (p, u), c.tanh0);
        return _mm256_add_ps (ax, _mm256_mul_ps (_mm256_mul_ps (ax, u), p));
    }

    // Uses tanh = 1 - 2 / (e^(2 ax) + 1), with e^(2 ax) written as 2^y and split into 2^k * 2^f.
    // For ax = 1: y = 2.885, k = 3, f = -0.1146, p = 0.9236, scaled = 7.389, and the result is
    // 0.7616.
    static TARVO_AVX2_INLINE __m256 tanhFromOne (__m256 ax, const ApproximationLanes& c) noexcept
    {
        // minps keeps a NaN from its second operand, as VectorMath's clamp does.
        const auto y = _mm256_mul_ps (_mm256_min_ps (c.saturation, ax), c.twoOverLn2);
        const auto k = _mm256_cvtps_epi32 (y);
        const auto f = _mm256_sub_ps (y, _mm256_cvtepi32_ps (k));
        auto p = _mm256_add_ps (_mm256_mul_ps (c.exp25, f), c.exp24);
        p = _mm256_add_ps (_mm256_mul_ps (p, f), c.exp23);
        p = _mm256_add_ps (_mm256_mul_ps (p, f), c.exp22);
        p = _mm256_add_ps (_mm256_mul_ps (p, f), c.exp21);
        p = _mm256_add_ps (_mm256_mul_ps (p, f), c.exp20);
        // Adding k to the exponent field multiplies p by 2^k without rounding; this relies on p
        // staying near 1 and k being small. For a NaN the conversion gives 0x80000000, which
        // shifts out to zero, so p remains NaN.
        const auto scaled = _mm256_castsi256_ps (_mm256_add_epi32 (_mm256_castps_si256 (p), _mm256_slli_epi32 (k, 23)));
        return _mm256_sub_ps (c.one, _mm256_div_ps (c.two, _mm256_add_ps (scaled, c.one)));
    }

    // The lowest bit of n, moved to the sign position, flips the sign for odd multiples of pi,
    // negative ones included. With r = -0.5 and n = 3 the two signs cancel and the result is
    // +0.4794.
    static TARVO_AVX2_INLINE __m256 sinReduced (__m256 r, __m256i n, const ApproximationLanes& c) noexcept
    {
        const auto sign = _mm256_xor_ps (_mm256_and_ps (r, c.signBit), _mm256_castsi256_ps (_mm256_slli_epi32 (n, 31)));
        const auto ar = _mm256_andnot_ps (c.signBit, r);
        const auto u = _mm256_mul_ps (ar, ar);
        auto s = _mm256_add_ps (_mm256_mul_ps (c.sin3, u), c.sin2);
        s = _mm256_add_ps (_mm256_mul_ps (s, u), c.sin1);
        s = _mm256_add_ps (_mm256_mul_ps (s, u), c.sin0);
        return _mm256_xor_ps (_mm256_add_ps (ar, _mm256_mul_ps (_mm256_mul_ps (ar, u), s)), sign);
    }
};

// Defined out here because the member initializers of the nested struct can be used only once the
// enclosing class is complete; inline lets several source files include the definition.
inline const WideVectorMath::ApproximationLanes WideVectorMath::constants{};
