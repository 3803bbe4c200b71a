/*
 * Looks up finished filter runs by their exact starting point. find and store get the same two
 * neighbouring places from slotOf, and sameKey then compares the whole key, so a hash collision
 * cannot return a wrong run. The pointer from find refers into the table, and a later store may
 * overwrite what it points to.
 */
#include "ConstantRunCache.h"

#include <algorithm>
#include <cstring>

std::size_t ConstantRunCache::slotOf (const Key& key) noexcept
{
    std::uint32_t words[stateVectors * 4];
    std::memcpy (words, key.states, sizeof (words));
    std::uint32_t constantBits;
    std::memcpy (&constantBits, &key.constant, sizeof (constantBits));
    auto h = constantBits ^ 0x811c9dc5u;

    for (const auto w : words)
        h = (h ^ w) * 16777619u;

    // The top four bits of the 32-bit product give 0 to 15, matching the 16 runs; resizing the
    // table means changing this shift.
    return static_cast<std::size_t> ((h ^ (h >> 15)) * 2654435761u >> 28);
}

bool ConstantRunCache::sameKey (const Key& a, const Key& b) noexcept
{
    auto differing = _mm_setzero_si128();

    for (int k = 0; k < stateVectors; ++k)
        differing =
            _mm_or_si128 (differing, _mm_xor_si128 (_mm_castps_si128 (a.states[k]), _mm_castps_si128 (b.states[k])));

    // Bits are compared, not values: +0 and -0 differ, while identical NaNs match.
    return _mm_movemask_epi8 (_mm_cmpeq_epi32 (differing, _mm_setzero_si128())) == 0xffff &&
           std::memcmp (&a.constant, &b.constant, sizeof (float)) == 0 && a.controlBits == b.controlBits &&
           a.numSamples == b.numSamples && a.stereo == b.stereo;
}

const ConstantRunCache::Run* ConstantRunCache::find (const Key& key) const noexcept
{
    // Two places per key, so that two runs that hash alike do not keep evicting each other.
    const auto slot = slotOf (key);

    for (const auto place : { slot, (slot + 1) % runs.size() })
        if (runs[place].used && sameKey (runs[place].key, key))
            return &runs[place];

    return nullptr;
}

void ConstantRunCache::store (const Key& key, const float* left, const float* right, const __m128* endStates) noexcept
{
    if (key.numSamples > maxSamples)
        return;

    const auto slot = slotOf (key), next = (slot + 1) % runs.size();
    // A free place wins; evictNext decides only when both are used, though it flips on every
    // store.
    auto& run = ! runs[slot].used ? runs[slot] : (! runs[next].used ? runs[next] : runs[evictNext ? next : slot]);
    evictNext = ! evictNext;
    run.key = key;
    run.used = true;
    std::copy (left, left + key.numSamples, run.left);

    if (key.stereo)
        std::copy (right, right + key.numSamples, run.right);

    std::copy (endStates, endStates + stateVectors, run.endStates);
}
