#pragma once

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

/** Four-lane single-precision tanh and sin for the saturation curves, on plain SSE2 (no FMA, so every
    build rounds alike).

    Both stay within 2 ulp of the C library's tanhf and sinf for every float input; the tool
    benchmarks/CurveAccuracy.cpp checks that over all 2^32 of them. tanh is an odd minimax polynomial
    below 1 and 1 - 2 / (e^2|x| + 1) from 1 on, with its own exponential. sin reduces by pi in double
    precision and evaluates a float polynomial; arguments beyond sinLimit, infinities and NaN go to the
    library lane by lane. */
#define TARVO_VECTOR_INLINE inline __attribute__ ((always_inline))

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
        int below = 0xf, above = 0xf;

        for (size_t j = 0; j < count; ++j)
        {
            const auto lanesBelow = _mm_movemask_ps (_mm_cmplt_ps (_mm_andnot_ps (c.signBit, x[j]), c.one));
            below &= lanesBelow;
            above &= ~lanesBelow;
        }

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

    /** sin of count vectors in place. */
    template <size_t count>
    static TARVO_VECTOR_INLINE void sin (__m128* x) noexcept
    {
        const auto& c = hidden (constants);
        auto outside = _mm_setzero_ps();

        // Not below or equal: NaN counts as outside.
        for (size_t j = 0; j < count; ++j)
            outside = _mm_or_ps (outside, _mm_cmpnle_ps (_mm_andnot_ps (c.signBit, x[j]), c.sinLimit));

        if (_mm_movemask_ps (outside) != 0)
        {
            for (size_t j = 0; j < count; ++j)
                x[j] = sinLibrary (x[j]);

            return;
        }

        for (size_t j = 0; j < count; ++j)
        {
            // x = n pi + r, |r| <= pi / 2, in double precision: n * piHi is exact and so is x - n * piHi.
            const auto low = _mm_cvtps_pd (x[j]);
            const auto high = _mm_cvtps_pd (_mm_movehl_ps (x[j], x[j]));
            const auto nLow = _mm_cvtpd_epi32 (_mm_mul_pd (low, c.invPi));
            const auto nHigh = _mm_cvtpd_epi32 (_mm_mul_pd (high, c.invPi));
            const auto r =
                _mm_movelh_ps (_mm_cvtpd_ps (reduceByPi (low, nLow, c)), _mm_cvtpd_ps (reduceByPi (high, nHigh, c)));

            // sin(x) = (-1)^n sin(r), and sin is odd: the sign of r, flipped by the low bit of n.
            const auto n = _mm_unpacklo_epi64 (nLow, nHigh);
            const auto sign = _mm_xor_ps (_mm_and_ps (r, c.signBit), _mm_castsi128_ps (_mm_slli_epi32 (n, 31)));
            const auto ar = _mm_andnot_ps (c.signBit, r);

            // |r| + |r|^3 S(r^2).
            const auto u = _mm_mul_ps (ar, ar);
            auto s = _mm_add_ps (_mm_mul_ps (c.sin3, u), c.sin2);
            s = _mm_add_ps (_mm_mul_ps (s, u), c.sin1);
            s = _mm_add_ps (_mm_mul_ps (s, u), c.sin0);
            x[j] = _mm_xor_ps (_mm_add_ps (ar, _mm_mul_ps (_mm_mul_ps (ar, u), s)), sign);
        }
    }

    /** Largest argument that sin() reduces itself. */
    static constexpr float sinLimit = 65536.0f;

    static constexpr __m128 splat (float v) noexcept { return __m128{v, v, v, v}; }
    static constexpr __m128d splat (double v) noexcept { return __m128d{v, v}; }
    static constexpr __m128i splat (std::uint32_t v) noexcept
    {
        const auto pair = static_cast<long long> ((static_cast<std::uint64_t> (v) << 32) | v);
        return __m128i{pair, pair};
    }

    /** A table of constant vectors, read through a pointer the compiler cannot follow. On plain SSE2, GCC
        12 rebuilds every uniform vector constant from a scalar with a shuffle at each use; read from
        memory, the constants fold into the arithmetic as operands instead. */
    template <typename Table>
    static const Table& hidden (const Table& table) noexcept
    {
        auto* pointer = &table;
        __asm__("" : "+r"(pointer));
        return *pointer;
    }

private:
    struct Constants
    {
        __m128 one = splat (1.0f), two = splat (2.0f), signBit = splat (-0.0f);

        // tanh(x) = x + x^3 P(x^2) on [0, 1], minimax for relative error, at most 2^-27.7.
        __m128 tanh0 = splat (-0.33333295431913170829f), tanh1 = splat (0.13332344572999244207f),
               tanh2 = splat (-0.053879802708092535566f), tanh3 = splat (0.021486657559751166408f),
               tanh4 = splat (-0.0079461064168864047165f), tanh5 = splat (0.0023013645890377094666f),
               tanh6 = splat (-0.00035845200182249693009f);

        // expm1(r) = r + r^2 Q(r) on |r| <= ln2 / 2, likewise, at most 2^-26.1.
        __m128 expm10 = splat (0.49999998041805208529f), expm11 = splat (0.16666538682634945124f),
               expm12 = splat (0.041667221262468555874f), expm13 = splat (0.0083671808535790916901f),
               expm14 = splat (0.0013882396153503560723f);

        __m128 twiceSaturation = splat (19.0f); // tanh rounds to 1 from 9.01 on
        __m128 invLn2 = splat (1.44269504088896341f);
        __m128 ln2Hi = splat (0.693145751953125f); // 16 significant bits
        __m128 ln2Lo = splat (1.428606765330187045e-06f);
        __m128i exponentBias = splat (127u);

        // sin(r) = r + r^3 S(r^2) on [0, pi / 2], likewise, at most 2^-27.3.
        __m128 sin0 = splat (-0.16666659550428602672f), sin1 = splat (0.008333066246092743791f),
               sin2 = splat (-0.00019809602902308802943f), sin3 = splat (2.6057806382725954885e-6f);

        __m128 sinLimit = splat (VectorMath::sinLimit);
        __m128d invPi = splat (0.31830988618379067154);
        __m128d piHi = splat (3.14159265346825122833); // 33 significant bits
        __m128d piLo = splat (1.21542010130123860668e-10);
    };

    static const Constants constants;

    static __m128 sinLibrary (__m128 x) noexcept;

    static __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
    }

    /** tanh(|x|) for |x| < 1: |x| + |x|^3 P(x^2); the correction is at most a quarter of the result. */
    static TARVO_VECTOR_INLINE __m128 tanhBelowOne (__m128 ax, const Constants& c) noexcept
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

    /** tanh(|x|) for |x| >= 1: 1 - 2 / (2^k (1 + expm1(r)) + 1) with 2|x| = k ln2 + r. Beyond 9.5 the
        quotient is below half an ulp of 1; the clamp keeps NaN, which minps passes on from its second
        operand. */
    static TARVO_VECTOR_INLINE __m128 tanhFromOne (__m128 ax, const Constants& c) noexcept
    {
        const auto a = _mm_min_ps (c.twiceSaturation, _mm_add_ps (ax, ax));
        const auto k = _mm_cvtps_epi32 (_mm_mul_ps (a, c.invLn2));
        const auto kf = _mm_cvtepi32_ps (k);
        // k * ln2Hi is exact and a - k * ln2Hi too (the two are within a factor of two).
        const auto r = _mm_sub_ps (_mm_sub_ps (a, _mm_mul_ps (kf, c.ln2Hi)), _mm_mul_ps (kf, c.ln2Lo));
        auto q = _mm_add_ps (_mm_mul_ps (c.expm14, r), c.expm13);
        q = _mm_add_ps (_mm_mul_ps (q, r), c.expm12);
        q = _mm_add_ps (_mm_mul_ps (q, r), c.expm11);
        q = _mm_add_ps (_mm_mul_ps (q, r), c.expm10);
        const auto expm1R = _mm_add_ps (r, _mm_mul_ps (_mm_mul_ps (r, r), q));
        const auto twoPowK = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (k, c.exponentBias), 23));
        // 2^k + 1 is exact up to k = 23, so the sum rounds once.
        const auto denominator = _mm_add_ps (_mm_add_ps (twoPowK, c.one), _mm_mul_ps (twoPowK, expm1R));
        return _mm_sub_ps (c.one, _mm_div_ps (c.two, denominator));
    }

    static __m128d reduceByPi (__m128d x, __m128i n, const Constants& c) noexcept
    {
        const auto nd = _mm_cvtepi32_pd (n);
        return _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (nd, c.piHi)), _mm_mul_pd (nd, c.piLo));
    }
};

inline const VectorMath::Constants VectorMath::constants{};
