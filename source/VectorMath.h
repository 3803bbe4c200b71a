#pragma once

#include <cstddef>
#include <emmintrin.h>

/** Four-lane single-precision tanh and sin for the saturation curves, on plain SSE2.

    tanh repeats, lane by lane, the exact sequence of float operations of the C library's tanhf (the
    classic expm1f-based algorithm), so it returns the same bits for every input. sin reduces and
    evaluates in double precision and rounds once; it stays within 2 ulp of the library's sinf for all
    finite inputs and falls back to sinf itself for NaN, infinities and large arguments.

    Vectors whose lanes all fall into one range of the algorithm take a short path; mixed vectors, which
    occur only where the signal crosses a range boundary, take the complete one. */
class VectorMath
{
public:
    static __m128 tanh (__m128 x) noexcept
    {
        tanh<1> (&x);
        return x;
    }

    /** tanh of count vectors in place; their operations are interleaved when they share a range. */
    template <size_t count>
    static void tanh (__m128* x) noexcept
    {
        if (allLanesWithin<count> (x, 0x3f800000, 0x40f80000)) // 1 <= |x| < 7.75: index 3..22
            return tanhUniform<Range::large, count> (x);

        if (allLanesWithin<count> (x, 0x32800000, 0x3e317219)) // |2x| in [2^-25, ln2 / 2]: no reduction
            return tanhUniform<Range::smallNoReduction, count> (x);

        if (allLanesWithin<count> (x, 0x3e317219, 0x3f051592)) // |2x| in (ln2 / 2, 1.5 ln2): index -1
            return tanhUniform<Range::smallMinusOne, count> (x);

        if (allLanesWithin<count> (x, 0x3f080000, 0x3f800000)) // index surely -2 or -3
            return tanhUniform<Range::smallReduced, count> (x);

        // Mixed ranges: each vector on its own, which mostly still finds a uniform range.
        if constexpr (count > 1)
        {
            for (size_t j = 0; j < count; ++j)
                tanh<1> (x + j);
        }
        else
        {
            x[0] = tanhSingle (x[0]);
        }
    }

    static __m128 sin (__m128 x) noexcept
    {
        const auto ix = _mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7fffffff));

        if (_mm_movemask_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (ix, _mm_set1_epi32 (sinLimitBits)))) != 0)
            return sinLibrary (x);

        const auto low = sinDouble (_mm_cvtps_pd (x));
        const auto high = sinDouble (_mm_cvtps_pd (_mm_movehl_ps (x, x)));
        const auto result = _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));

        // The library returns tiny arguments untouched, denormals included.
        const auto tiny = _mm_castsi128_ps (_mm_cmplt_epi32 (ix, _mm_set1_epi32 (0x39800000)));
        return select (tiny, x, result);
    }

    /** Largest finite argument that sin() evaluates itself. */
    static constexpr float sinLimit = 64.0f;

private:
    enum class Range
    {
        smallNoReduction, // 2^-26 <= |x| <= ln2 / 4
        smallMinusOne,    // ln2 / 4 < |x| < 0.75 ln2
        smallReduced,     // 0.53125 <= |x| < 1
        large             // 1 <= |x| < 7.75
    };

    static constexpr int saturationBits = 0x41102cb4; // from here on tanhf rounds to exactly 1
    static constexpr int sinLimitBits = 0x42800000;   // 64.0f

    static __m128 tanhSingle (__m128 x) noexcept
    {
        const auto ix = magnitudeBits (x);

        if (lanesBelow (ix, 0x24000000) == 0xf) // |x| < 2^-55, silence included
            return _mm_mul_ps (x, _mm_add_ps (_mm_set1_ps (1.0f), x));

        if (lanesBelow (ix, 0x3f800000) == 0)
        {
            if (lanesBelow (ix, 0x40f80000) == 0xf)
            {
                tanhUniform<Range::large, 1> (&x);
                return x;
            }

            const auto aboveSaturation = _mm_cmpgt_epi32 (ix, _mm_set1_epi32 (saturationBits - 1));
            const auto notNan = _mm_cmpgt_epi32 (_mm_set1_epi32 (0x7f800001), ix);

            if (_mm_movemask_ps (_mm_castsi128_ps (_mm_and_si128 (aboveSaturation, notNan))) == 0xf)
                return _mm_or_ps (_mm_set1_ps (1.0f), signOf (x));
        }

        return tanhMixed (x);
    }

    static __m128 tanhMixed (__m128 x) noexcept;
    static __m128 sinLibrary (__m128 x) noexcept;

    static __m128i magnitudeBits (__m128 x) noexcept
    {
        return _mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7fffffff));
    }

    /** True when every lane's magnitude bits lie in [low, high). */
    template <size_t count>
    static bool allLanesWithin (const __m128* x, int low, int high) noexcept
    {
        auto inside = _mm_set1_epi32 (-1);

        for (size_t j = 0; j < count; ++j)
        {
            const auto ix = magnitudeBits (x[j]);
            inside = _mm_and_si128 (inside, _mm_and_si128 (_mm_cmpgt_epi32 (ix, _mm_set1_epi32 (low - 1)),
                                                           _mm_cmpgt_epi32 (_mm_set1_epi32 (high), ix)));
        }

        return _mm_movemask_ps (_mm_castsi128_ps (inside)) == 0xf;
    }

    static int lanesBelow (__m128i ix, int bits) noexcept
    {
        return _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (_mm_set1_epi32 (bits), ix)));
    }

    static __m128 signOf (__m128 x) noexcept
    {
        return _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (INT32_MIN_BITS)));
    }

    static __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
    }

    static __m128i select (__m128i mask, __m128i ifTrue, __m128i ifFalse) noexcept
    {
        return _mm_or_si128 (_mm_and_si128 (mask, ifTrue), _mm_andnot_si128 (mask, ifFalse));
    }

    static constexpr int INT32_MIN_BITS = static_cast<int> (0x80000000u);

    // expm1f's constants.
    static constexpr float ln2Hi = 6.9313812256e-01f;
    static constexpr float ln2Lo = 9.0580006145e-06f;
    static constexpr float invLn2 = 1.4426950216e+00f;
    static constexpr float q1 = -3.3333335072e-02f;
    static constexpr float q2 = 1.5873016091e-03f;
    static constexpr float q3 = -7.9365076090e-05f;
    static constexpr float q4 = 4.0082177293e-06f;
    static constexpr float q5 = -2.0109921195e-07f;

    /** expm1f's evaluation of the reduced argument: the correction e and hxs = x * x / 2. */
    template <size_t count>
    static void expm1Kernel (const __m128* reduced, __m128* e, __m128* hxs) noexcept
    {
        __m128 hfx[count], r1[count], t[count];

        for (size_t j = 0; j < count; ++j)
            hfx[j] = _mm_mul_ps (_mm_set1_ps (0.5f), reduced[j]);
        for (size_t j = 0; j < count; ++j)
            hxs[j] = _mm_mul_ps (reduced[j], hfx[j]);
        for (size_t j = 0; j < count; ++j)
            r1[j] = _mm_mul_ps (hxs[j], _mm_set1_ps (q5));
        for (size_t j = 0; j < count; ++j)
            r1[j] = _mm_mul_ps (hxs[j], _mm_add_ps (_mm_set1_ps (q4), r1[j]));
        for (size_t j = 0; j < count; ++j)
            r1[j] = _mm_mul_ps (hxs[j], _mm_add_ps (_mm_set1_ps (q3), r1[j]));
        for (size_t j = 0; j < count; ++j)
            r1[j] = _mm_mul_ps (hxs[j], _mm_add_ps (_mm_set1_ps (q2), r1[j]));
        for (size_t j = 0; j < count; ++j)
            r1[j] = _mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (hxs[j], _mm_add_ps (_mm_set1_ps (q1), r1[j])));
        for (size_t j = 0; j < count; ++j)
            t[j] = _mm_sub_ps (_mm_set1_ps (3.0f), _mm_mul_ps (r1[j], hfx[j]));
        for (size_t j = 0; j < count; ++j)
            e[j] = _mm_mul_ps (hxs[j], _mm_div_ps (_mm_sub_ps (r1[j], t[j]),
                                                   _mm_sub_ps (_mm_set1_ps (6.0f), _mm_mul_ps (reduced[j], t[j]))));
    }

    template <Range range, size_t count>
    static void tanhUniform (__m128* x) noexcept
    {
        const auto one = _mm_set1_ps (1.0f);
        const auto two = _mm_set1_ps (2.0f);
        constexpr bool large = range == Range::large;

        // tanh(|x|) = -expm1(-2|x|) / (expm1(-2|x|) + 2) below 1, 1 - 2 / (expm1(2|x|) + 2) above.
        __m128 a[count], reduced[count], c[count], em1[count], e[count], hxs[count];
        __m128i k[count];

        for (size_t j = 0; j < count; ++j)
            a[j] = _mm_mul_ps (_mm_set1_ps (large ? 2.0f : -2.0f), _mm_castsi128_ps (magnitudeBits (x[j])));

        if constexpr (range == Range::smallNoReduction)
        {
            for (size_t j = 0; j < count; ++j)
                reduced[j] = a[j];
        }
        else
        {
            __m128 hi[count], lo[count];

            for (size_t j = 0; j < count; ++j)
            {
                if constexpr (range == Range::smallMinusOne)
                {
                    k[j] = _mm_set1_epi32 (-1);
                    hi[j] = _mm_add_ps (a[j], _mm_set1_ps (ln2Hi));
                    lo[j] = _mm_set1_ps (-ln2Lo);
                }
                else
                {
                    const auto half = _mm_set1_ps (large ? 0.5f : -0.5f);
                    k[j] = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (invLn2), a[j]), half));
                    const auto t = _mm_cvtepi32_ps (k[j]);
                    hi[j] = _mm_sub_ps (a[j], _mm_mul_ps (t, _mm_set1_ps (ln2Hi)));
                    lo[j] = _mm_mul_ps (t, _mm_set1_ps (ln2Lo));
                }
            }

            for (size_t j = 0; j < count; ++j)
                reduced[j] = _mm_sub_ps (hi[j], lo[j]);

            for (size_t j = 0; j < count; ++j)
                c[j] = _mm_sub_ps (_mm_sub_ps (hi[j], reduced[j]), lo[j]);
        }

        expm1Kernel<count> (reduced, e, hxs);

        for (size_t j = 0; j < count; ++j)
        {
            if constexpr (range == Range::smallNoReduction)
            {
                em1[j] = _mm_sub_ps (a[j], _mm_sub_ps (_mm_mul_ps (a[j], e[j]), hxs[j]));
            }
            else
            {
                const auto ec =
                    _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (reduced[j], _mm_sub_ps (e[j], c[j])), c[j]), hxs[j]);
                const auto twoPowK =
                    _mm_castsi128_ps (_mm_add_epi32 (_mm_slli_epi32 (k[j], 23), _mm_set1_epi32 (0x3f800000)));

                if constexpr (range == Range::smallMinusOne)
                {
                    const auto halfConst = _mm_set1_ps (0.5f);
                    em1[j] = _mm_sub_ps (_mm_mul_ps (halfConst, _mm_sub_ps (reduced[j], ec)), halfConst);
                }
                else if constexpr (range == Range::smallReduced)
                {
                    em1[j] = _mm_sub_ps (_mm_mul_ps (_mm_sub_ps (one, _mm_sub_ps (ec, reduced[j])), twoPowK), one);
                }
                else
                {
                    const auto twoPowMinusK =
                        _mm_castsi128_ps (_mm_slli_epi32 (_mm_sub_epi32 (_mm_set1_epi32 (0x7f), k[j]), 23));
                    const auto oneMinus = _mm_sub_ps (one, twoPowMinusK);
                    em1[j] = _mm_mul_ps (_mm_sub_ps (oneMinus, _mm_sub_ps (ec, reduced[j])), twoPowK);
                }
            }
        }

        for (size_t j = 0; j < count; ++j)
        {
            const auto denominator = _mm_add_ps (em1[j], two);
            __m128 z;

            if constexpr (large)
                z = _mm_sub_ps (one, _mm_div_ps (two, denominator));
            else
                z = _mm_div_ps (_mm_xor_ps (em1[j], _mm_castsi128_ps (_mm_set1_epi32 (INT32_MIN_BITS))), denominator);

            x[j] = _mm_xor_ps (z, signOf (x[j]));
        }
    }

    /** sin of two doubles, |x| <= 64: quadrant reduction by a two-part pi/2, Taylor polynomials that are
        exact to about 3e-14 on [-pi/4, pi/4]. */
    static __m128d sinDouble (__m128d x) noexcept
    {
        const auto n = _mm_cvtpd_epi32 (_mm_mul_pd (x, _mm_set1_pd (0.63661977236758134308)));
        const auto nd = _mm_cvtepi32_pd (n);

        // pi/2 in 33 bits (so that n * the first part is exact) plus the rest.
        auto r = _mm_sub_pd (x, _mm_mul_pd (nd, _mm_set1_pd (1.57079632673412561417e+00)));
        r = _mm_sub_pd (r, _mm_mul_pd (nd, _mm_set1_pd (6.07710050650619224932e-11)));
        const auto r2 = _mm_mul_pd (r, r);

        auto s = _mm_set1_pd (1.0 / 6227020800.0);
        s = _mm_add_pd (_mm_set1_pd (-1.0 / 39916800.0), _mm_mul_pd (r2, s));
        s = _mm_add_pd (_mm_set1_pd (1.0 / 362880.0), _mm_mul_pd (r2, s));
        s = _mm_add_pd (_mm_set1_pd (-1.0 / 5040.0), _mm_mul_pd (r2, s));
        s = _mm_add_pd (_mm_set1_pd (1.0 / 120.0), _mm_mul_pd (r2, s));
        s = _mm_add_pd (_mm_set1_pd (-1.0 / 6.0), _mm_mul_pd (r2, s));
        s = _mm_add_pd (r, _mm_mul_pd (_mm_mul_pd (r, r2), s));

        auto c = _mm_set1_pd (-1.0 / 87178291200.0);
        c = _mm_add_pd (_mm_set1_pd (1.0 / 479001600.0), _mm_mul_pd (r2, c));
        c = _mm_add_pd (_mm_set1_pd (-1.0 / 3628800.0), _mm_mul_pd (r2, c));
        c = _mm_add_pd (_mm_set1_pd (1.0 / 40320.0), _mm_mul_pd (r2, c));
        c = _mm_add_pd (_mm_set1_pd (-1.0 / 720.0), _mm_mul_pd (r2, c));
        c = _mm_add_pd (_mm_set1_pd (1.0 / 24.0), _mm_mul_pd (r2, c));
        c = _mm_add_pd (_mm_set1_pd (-0.5), _mm_mul_pd (r2, c));
        c = _mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (r2, c));

        // Quadrant bits of the two 32-bit n, spread over the 64-bit lanes.
        const auto nn = _mm_shuffle_epi32 (n, _MM_SHUFFLE (1, 1, 0, 0));
        const auto odd =
            _mm_castsi128_pd (_mm_cmpeq_epi32 (_mm_and_si128 (nn, _mm_set1_epi32 (1)), _mm_set1_epi32 (1)));
        const auto negate = _mm_castsi128_pd (_mm_slli_epi64 (_mm_and_si128 (nn, _mm_set1_epi32 (2)), 62));

        const auto v = _mm_or_pd (_mm_and_pd (odd, c), _mm_andnot_pd (odd, s));
        return _mm_xor_pd (v, negate);
    }
};
