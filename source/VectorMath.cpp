/*
 * The slow path of sin(): stores four lanes, computes each separately.
 */
#include "VectorMath.h"

#include <cmath>

__m128 VectorMath::sinLibrary (__m128 x) noexcept
{
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, x);

    for (auto& lane : lanes)
        lane = std::sin (lane);

    return _mm_load_ps (lanes);
}
