#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>

/** Runs of the down filters over a constant input, remembered by the states they start from: after every
    block end the filters restart from the same rounded states, and the run that follows is the same,
    bit for bit. A fixed table, two places per key chosen by a hash of it; no allocation. */
class ConstantRunCache
{
public:
    static constexpr int stateVectors = 15;
    static constexpr int maxSamples = 64;

    struct Key
    {
        __m128 states[stateVectors];
        float constant;
        std::uint32_t controlBits;   // the rounding and denormal bits of MXCSR
        int numSamples;
        bool stereo;
    };

    struct Run
    {
        Key key;
        bool used = false;
        float left[maxSamples], right[maxSamples];
        __m128 endStates[stateVectors];
    };

    /** The run stored for key, or nullptr. */
    const Run* find (const Key& key) const noexcept;
    /** Remembers a run of key.numSamples (at most maxSamples) outputs; right is ignored for mono. */
    void store (const Key& key, const float* left, const float* right, const __m128* endStates) noexcept;

private:
    std::array<Run, 16> runs{};
    bool evictNext = false;

    static std::size_t slotOf (const Key& key) noexcept;
    static bool sameKey (const Key& a, const Key& b) noexcept;
};
