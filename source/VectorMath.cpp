#include "VectorMath.h"

#include <cmath>

__m128 VectorMath::tanhMixed (__m128 x) noexcept
{
    const auto one = _mm_set1_ps (1.0f);
    const auto two = _mm_set1_ps (2.0f);
    const auto ix = _mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7fffffff));
    const auto ax = _mm_castsi128_ps (ix);
    const auto large = _mm_cmpgt_epi32 (ix, _mm_set1_epi32 (0x3f7fffff));
    const auto largeF = _mm_castsi128_ps (large);

    // The argument of expm1 and its own classification, as in the scalar algorithm.
    const auto a = _mm_mul_ps (select (largeF, two, _mm_set1_ps (-2.0f)), ax);
    const auto ia = _mm_and_si128 (_mm_castps_si128 (a), _mm_set1_epi32 (0x7fffffff));
    const auto half = select (largeF, _mm_set1_ps (0.5f), _mm_set1_ps (-0.5f));
    auto k = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (invLn2), a), half));
    const auto unitRange = _mm_cmplt_epi32 (ia, _mm_set1_epi32 (0x3f851592));
    k = select (unitRange, select (large, _mm_set1_epi32 (1), _mm_set1_epi32 (-1)), k);
    const auto noReduction = _mm_cmplt_epi32 (ia, _mm_set1_epi32 (0x3eb17219));
    k = _mm_andnot_si128 (noReduction, k);

    const auto t = _mm_cvtepi32_ps (k);
    const auto hi = _mm_sub_ps (a, _mm_mul_ps (t, _mm_set1_ps (ln2Hi)));
    const auto lo = _mm_mul_ps (t, _mm_set1_ps (ln2Lo));
    const auto reduced = _mm_sub_ps (hi, lo);
    const auto c = _mm_sub_ps (_mm_sub_ps (hi, reduced), lo);

    __m128 e, hxs;
    expm1Kernel<1> (&reduced, &e, &hxs);

    const auto r0 = _mm_sub_ps (reduced, _mm_sub_ps (_mm_mul_ps (reduced, e), hxs));
    const auto ec = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (reduced, _mm_sub_ps (e, c)), c), hxs);
    const auto halfConst = _mm_set1_ps (0.5f);
    const auto rMinusOne = _mm_sub_ps (_mm_mul_ps (halfConst, _mm_sub_ps (reduced, ec)), halfConst);
    const auto twoPowK = _mm_castsi128_ps (_mm_add_epi32 (_mm_slli_epi32 (k, 23), _mm_set1_epi32 (0x3f800000)));
    const auto twoPowMinusK = _mm_castsi128_ps (_mm_slli_epi32 (_mm_sub_epi32 (_mm_set1_epi32 (0x7f), k), 23));
    const auto rOuter = _mm_sub_ps (_mm_mul_ps (_mm_sub_ps (one, _mm_sub_ps (ec, reduced)), twoPowK), one);
    const auto rBelow23 = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (one, twoPowMinusK), _mm_sub_ps (ec, reduced)), twoPowK);
    const auto rFrom23 = _mm_mul_ps (_mm_add_ps (_mm_sub_ps (reduced, _mm_add_ps (ec, twoPowMinusK)), one), twoPowK);

    // k == 1 cannot occur here: the argument is either negative or at least 2.
    const auto kBelow23 = _mm_cmplt_epi32 (k, _mm_set1_epi32 (23));
    const auto kOuter =
        _mm_or_si128 (_mm_cmplt_epi32 (k, _mm_set1_epi32 (-1)), _mm_cmpgt_epi32 (k, _mm_set1_epi32 (56)));
    auto em1 = select (_mm_castsi128_ps (kBelow23), rBelow23, rFrom23);
    em1 = select (_mm_castsi128_ps (kOuter), rOuter, em1);
    em1 = select (_mm_castsi128_ps (_mm_cmpeq_epi32 (k, _mm_set1_epi32 (-1))), rMinusOne, em1);
    em1 = select (_mm_castsi128_ps (_mm_cmpeq_epi32 (k, _mm_setzero_si128())), r0, em1);
    em1 = select (_mm_castsi128_ps (_mm_cmplt_epi32 (ia, _mm_set1_epi32 (0x33000000))), a, em1);

    const auto denominator = _mm_add_ps (em1, two);
    const auto numerator = select (largeF, two, _mm_xor_ps (em1, _mm_castsi128_ps (_mm_set1_epi32 (INT32_MIN_BITS))));
    const auto q = _mm_div_ps (numerator, denominator);
    auto z = _mm_xor_ps (select (largeF, _mm_sub_ps (one, q), q), signOf (x));

    const auto saturated = _mm_cmpgt_epi32 (ix, _mm_set1_epi32 (saturationBits - 1));
    z = select (_mm_castsi128_ps (saturated), _mm_or_ps (one, signOf (x)), z);

    const auto tiny = _mm_cmplt_epi32 (ix, _mm_set1_epi32 (0x24000000));
    z = select (_mm_castsi128_ps (tiny), _mm_mul_ps (x, _mm_add_ps (one, x)), z);

    const auto nan = _mm_cmpgt_epi32 (ix, _mm_set1_epi32 (0x7f800000));
    return select (_mm_castsi128_ps (nan), _mm_add_ps (x, x), z);
}

__m128 VectorMath::sinLibrary (__m128 x) noexcept
{
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, x);

    for (auto& lane : lanes)
        lane = std::sin (lane);

    return _mm_load_ps (lanes);
}
