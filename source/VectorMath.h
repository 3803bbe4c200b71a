#pragma once

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

// The curve functions are inlined into the block loop whatever GCC's size heuristics say: called, they
// pass their vectors through memory.
#if defined(__GNUC__)
#define TARVO_ALWAYS_INLINE __attribute__ ((always_inline))
#else
#define TARVO_ALWAYS_INLINE
#endif
#define TARVO_VECTOR_INLINE inline TARVO_ALWAYS_INLINE

/** Four-lane single-precision tanh and sin for the saturation curves, on plain SSE2 (no FMA, so every
    build rounds alike).

    Both stay within 2 ulp of the C library's tanhf and sinf for every float input; the tool
    benchmarks/CurveAccuracy.cpp checks that over all 2^32 of them. tanh is an odd minimax polynomial
    below 1 and 1 - 2 / (e^2|x| + 1) from 1 on, with its own exponential. sin reduces by pi, in single
    precision up to sinNearLimit and in double precision up to sinLimit, and evaluates an odd polynomial;
    larger arguments, infinities and NaN go to the library lane by lane.

    The functions for count vectors choose one way for all of them together, which suits neighbouring
    samples; the lanes get the same values whichever way a group takes, except that the library's sinf
    may differ from the polynomial by an ulp or two: sin takes the library for groups of sinGroup
    vectors, the tiles of 1.3.0's chain, so that a lane's bits never depend on a wider grouping. */
class VectorMath
{
public:
    static TARVO_VECTOR_INLINE __m128 tanh (__m128 x) noexcept
    {
        const auto& c = hidden (constants);
        const auto ax = _mm_andnot_ps (c.signBit, x);
        const auto below = _mm_cmplt_ps (ax, c.one);
        return _mm_or_ps (select (below, tanhBelowOne (ax, c), tanhFromOne (ax, c)), _mm_and_ps (x, c.signBit));
    }

    /** tanh of count vectors in place. When all their lanes lie on one side of 1, which is the rule for
        neighbouring samples, only that side's formula is evaluated. */
    template <size_t count>
    static TARVO_VECTOR_INLINE void tanh (__m128* x) noexcept
    {
        const auto& c = hidden (constants);
        auto allBelow = _mm_cmplt_ps (_mm_andnot_ps (c.signBit, x[0]), c.one), anyBelow = allBelow;

        for (size_t j = 1; j < count; ++j)
        {
            const auto lanesBelow = _mm_cmplt_ps (_mm_andnot_ps (c.signBit, x[j]), c.one);
            allBelow = _mm_and_ps (allBelow, lanesBelow);
            anyBelow = _mm_or_ps (anyBelow, lanesBelow);
        }

        const auto below = _mm_movemask_ps (allBelow), above = _mm_movemask_ps (anyBelow) ^ 0xf;

        if (below == 0xf)
        {
            for (size_t j = 0; j < count; ++j)
                x[j] = _mm_or_ps (tanhBelowOne (_mm_andnot_ps (c.signBit, x[j]), c), _mm_and_ps (x[j], c.signBit));
        }
        else if (above == 0xf)
        {
            for (size_t j = 0; j < count; ++j)
                x[j] = _mm_or_ps (tanhFromOne (_mm_andnot_ps (c.signBit, x[j]), c), _mm_and_ps (x[j], c.signBit));
        }
        else
        {
            for (size_t j = 0; j < count; ++j)
                x[j] = tanh (x[j]);
        }
    }

    static __m128 sin (__m128 x) noexcept
    {
        sin<1> (&x);
        return x;
    }

    /** sin of count vectors in place, in one of four ways chosen by the largest |x| of all of them:
          - up to sinSmallLimit: no reduction (the polynomial on x itself);
          - up to sinNearLimit, which the curves see nearly always: x - n pi in single precision;
          - up to sinLimit: x - n pi in double precision;
          - beyond, infinite or NaN: each group of sinGroup vectors chooses again, and a group with such
            a lane takes the C library for all its lanes. */
    template <size_t count>
    static TARVO_VECTOR_INLINE void sin (__m128* x) noexcept
    {
        const auto& c = hidden (constants);
        __m128 ax[count];
        auto beyondSmall = _mm_setzero_ps();

        // Not below or equal: NaN counts as beyond.
        for (size_t j = 0; j < count; ++j)
        {
            ax[j] = _mm_andnot_ps (c.signBit, x[j]);
            beyondSmall = _mm_or_ps (beyondSmall, _mm_cmpnle_ps (ax[j], c.sinSmallLimit));
        }

        if (_mm_movemask_ps (beyondSmall) == 0)
        {
            // Up to sinSmallLimit the reduction below picks n = 0 and leaves x as it is.
            for (size_t j = 0; j < count; ++j)
                x[j] = sinReduced (x[j], _mm_setzero_si128(), c);

            return;
        }

        auto farther = _mm_setzero_ps(), outside = _mm_setzero_ps();

        for (size_t j = 0; j < count; ++j)
        {
            farther = _mm_or_ps (farther, _mm_cmpnle_ps (ax[j], c.sinNearLimit));
            outside = _mm_or_ps (outside, _mm_cmpnle_ps (ax[j], c.sinLimit));
        }

        if (_mm_movemask_ps (farther) == 0)
        {
            for (size_t j = 0; j < count; ++j)
            {
                // x = n pi + r with n in -1..1, so that n * piHi is exact and so is x - n * piHi (within a
                // factor of two of each other); piHi + piLo is pi to 48 bits, enough for the r closest to 0.
                // Both parts are positive, so that -0 stays -0.
                const auto n = _mm_cvtps_epi32 (_mm_mul_ps (x[j], c.invPiFloat));
                const auto nf = _mm_cvtepi32_ps (n);
                const auto r =
                    _mm_sub_ps (_mm_sub_ps (x[j], _mm_mul_ps (nf, c.piHiFloat)), _mm_mul_ps (nf, c.piLoFloat));
                x[j] = sinReduced (r, n, c);
            }
        }
        else if (_mm_movemask_ps (outside) == 0)
        {
            for (size_t j = 0; j < count; ++j)
                x[j] = sinReducedInDouble (x[j], c);
        }
        else if constexpr (count > sinGroup)
        {
            static_assert (count % sinGroup == 0);

            for (size_t j = 0; j < count; j += sinGroup)
                sin<sinGroup> (x + j);
        }
        else
        {
            for (size_t j = 0; j < count; ++j)
                x[j] = sinLibrary (x[j]);
        }
    }

    /** Vectors that sin() sends to the library together when one of their lanes needs it. */
    static constexpr size_t sinGroup = 2;

    /** Largest argument that sin() takes as it is: x / pi rounds to 0 up to it. */
    static constexpr float sinSmallLimit = 1.5f;

    /** Largest argument that sin() reduces in single precision. */
    static constexpr float sinNearLimit = 4.5f;

    /** Largest argument that sin() reduces itself. */
    static constexpr float sinLimit = 65536.0f;

    static constexpr __m128 splat (float v) noexcept { return __m128{ v, v, v, v }; }
    static constexpr __m128d splat (double v) noexcept { return __m128d{ v, v }; }
    static constexpr __m128i splat (std::uint32_t v) noexcept
    {
        const auto pair = static_cast<long long> ((static_cast<std::uint64_t> (v) << 32) | v);
        return __m128i{ pair, pair };
    }

    /** A table of constant vectors, read through a pointer the compiler cannot follow. On plain SSE2, GCC
        12 rebuilds every uniform vector constant from a scalar with a shuffle at each use; read from
        memory, the constants fold into the arithmetic as operands instead. The empty asm statement is the
        barrier: it tells the compiler the pointer may have changed, so it no longer knows the values
        behind it and loads them as they are. It emits no instruction and changes no result. */
    template <typename Table>
    static const Table& hidden (const Table& table) noexcept
    {
        auto* pointer = &table;
#if defined(__GNUC__)
        __asm__("" : "+r"(pointer));
#endif
        return *pointer;
    }

private:
    friend class WideVectorMath;   // the eight-lane curves share the rare paths, four lanes at a time

    // The numbers of the tanh, 2^x and sin approximations (coefficients, limits, masks), each in all lanes.
    struct ApproximationLanes
    {
        __m128 one = splat (1.0f), two = splat (2.0f), signBit = splat (-0.0f);

        // tanh(x) = x + x^3 P(x^2) on [0, 1], minimax for relative error, at most 2^-27.7.
        __m128 tanh0 = splat (-0.33333295431913170829f), tanh1 = splat (0.13332344572999244207f),
               tanh2 = splat (-0.053879802708092535566f), tanh3 = splat (0.021486657559751166408f),
               tanh4 = splat (-0.0079461064168864047165f), tanh5 = splat (0.0023013645890377094666f),
               tanh6 = splat (-0.00035845200182249693009f);

        // 2^f on |f| <= 1/2, minimax for relative error, at most 2^-23.7.
        __m128 exp20 = splat (1.0000000716546416382f), exp21 = splat (0.69314696706526492761f),
               exp22 = splat (0.24022119723969178047f), exp23 = splat (0.05550713272875391178f),
               exp24 = splat (0.0096755413310213911451f), exp25 = splat (0.0013276472167819943329f);

        __m128 saturation = splat (9.5f);   // tanh rounds to 1 from 9.01 on
        __m128 twoOverLn2 = splat (2.8853900817779268f);

        // sin(r) = r + r^3 S(r^2) on [0, pi / 2], likewise, at most 2^-27.3.
        __m128 sin0 = splat (-0.16666659550428602672f), sin1 = splat (0.008333066246092743791f),
               sin2 = splat (-0.00019809602902308802943f), sin3 = splat (2.6057806382725954885e-6f);

        __m128 sinLimit = splat (VectorMath::sinLimit), sinNearLimit = splat (VectorMath::sinNearLimit),
               sinSmallLimit = splat (VectorMath::sinSmallLimit);
        __m128 invPiFloat = splat (0.31830987334251404f);
        __m128 piHiFloat = splat (3.141592502593994f), piLoFloat = splat (1.5099580252808664e-07f);   // piHi below pi
        __m128d invPi = splat (0.31830988618379067154);
        __m128d piHi = splat (3.14159265346825122833);   // 33 significant bits
        __m128d piLo = splat (1.21542010130123860668e-10);
    };

    static const ApproximationLanes constants;

    static __m128 sinLibrary (__m128 x) noexcept;

    static __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
    }

    /** tanh(|x|) for |x| < 1: |x| + |x|^3 P(x^2); the correction is at most a quarter of the result. */
    static TARVO_VECTOR_INLINE __m128 tanhBelowOne (__m128 ax, const ApproximationLanes& c) noexcept
    {
        const auto u = _mm_mul_ps (ax, ax);
        auto p = _mm_add_ps (_mm_mul_ps (c.tanh6, u), c.tanh5);
        p = _mm_add_ps (_mm_mul_ps (p, u), c.tanh4);
        p = _mm_add_ps (_mm_mul_ps (p, u), c.tanh3);
        p = _mm_add_ps (_mm_mul_ps (p, u), c.tanh2);
        p = _mm_add_ps (_mm_mul_ps (p, u), c.tanh1);
        p = _mm_add_ps (_mm_mul_ps (p, u), c.tanh0);
        return _mm_add_ps (ax, _mm_mul_ps (_mm_mul_ps (ax, u), p));
    }

    /** tanh(|x|) for |x| >= 1: 1 - 2 / (2^y + 1) with y = 2|x| / ln2 = k + f, |f| <= 1/2, and 2^f from a
        polynomial. The error stays below 1.51 ulp of the exact value, and the library's tanhf is within
        0.95 ulp of it from 1 on, so the two are at most 2 ulp apart. Beyond 9.5 the quotient is below half
        an ulp of 1; the clamp keeps NaN, which minps passes on from its second operand. */
    static TARVO_VECTOR_INLINE __m128 tanhFromOne (__m128 ax, const ApproximationLanes& c) noexcept
    {
        const auto y = _mm_mul_ps (_mm_min_ps (c.saturation, ax), c.twoOverLn2);
        const auto k = _mm_cvtps_epi32 (y);
        const auto f = _mm_sub_ps (y, _mm_cvtepi32_ps (k));
        auto p = _mm_add_ps (_mm_mul_ps (c.exp25, f), c.exp24);
        p = _mm_add_ps (_mm_mul_ps (p, f), c.exp23);
        p = _mm_add_ps (_mm_mul_ps (p, f), c.exp22);
        p = _mm_add_ps (_mm_mul_ps (p, f), c.exp21);
        p = _mm_add_ps (_mm_mul_ps (p, f), c.exp20);
        // 2^k p by adding k to the exponent: with 0 <= k <= 27 and p near 1 the product is a normal number,
        // exactly what multiplying by 2^k gives. A NaN y leaves k's low bits 0, and p NaN.
        const auto scaled = _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (p), _mm_slli_epi32 (k, 23)));
        return _mm_sub_ps (c.one, _mm_div_ps (c.two, _mm_add_ps (scaled, c.one)));
    }

    /** (-1)^n sin(r) for |r| <= pi / 2: the sign of r flipped by the low bit of n, and |r| + |r|^3 S(r^2). */
    static TARVO_VECTOR_INLINE __m128 sinReduced (__m128 r, __m128i n, const ApproximationLanes& c) noexcept
    {
        const auto sign = _mm_xor_ps (_mm_and_ps (r, c.signBit), _mm_castsi128_ps (_mm_slli_epi32 (n, 31)));
        const auto ar = _mm_andnot_ps (c.signBit, r);
        const auto u = _mm_mul_ps (ar, ar);
        auto s = _mm_add_ps (_mm_mul_ps (c.sin3, u), c.sin2);
        s = _mm_add_ps (_mm_mul_ps (s, u), c.sin1);
        s = _mm_add_ps (_mm_mul_ps (s, u), c.sin0);
        return _mm_xor_ps (_mm_add_ps (ar, _mm_mul_ps (_mm_mul_ps (ar, u), s)), sign);
    }

    /** sin of arguments up to sinLimit, reduced by pi in double precision, for |n| up to 2^15: n * piHi
        is exact and so is x - n * piHi. */
    static TARVO_VECTOR_INLINE __m128 sinReducedInDouble (__m128 x, const ApproximationLanes& c) noexcept
    {
        const auto low = _mm_cvtps_pd (x);
        const auto high = _mm_cvtps_pd (_mm_movehl_ps (x, x));
        const auto nLow = _mm_cvtpd_epi32 (_mm_mul_pd (low, c.invPi));
        const auto nHigh = _mm_cvtpd_epi32 (_mm_mul_pd (high, c.invPi));
        const auto r =
            _mm_movelh_ps (_mm_cvtpd_ps (reduceByPi (low, nLow, c)), _mm_cvtpd_ps (reduceByPi (high, nHigh, c)));
        return sinReduced (r, _mm_unpacklo_epi64 (nLow, nHigh), c);
    }

    static __m128d reduceByPi (__m128d x, __m128i n, const ApproximationLanes& c) noexcept
    {
        const auto nd = _mm_cvtepi32_pd (n);
        return _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (nd, c.piHi)), _mm_mul_pd (nd, c.piLo));
    }
};

inline const VectorMath::ApproximationLanes VectorMath::constants{};
