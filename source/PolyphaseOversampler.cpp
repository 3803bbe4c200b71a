#include "PolyphaseOversampler.h"

#include "VectorMath.h"

#include <juce_dsp/juce_dsp.h>

namespace
{
using Sections = std::array<int, PolyphaseOversampler::numStages>;

constexpr int offsetOf (const Sections& direct, int stage)
{
    int offset = 0;

    for (int n = 0; n < stage; ++n)
        offset += direct[(size_t) n];   // the direct branch never has fewer sections than the delayed one

    return offset;
}

static_assert (offsetOf (PolyphaseOversampler::upDirect, PolyphaseOversampler::numStages) ==
               PolyphaseOversampler::upSections);
static_assert (offsetOf (PolyphaseOversampler::downDirect, PolyphaseOversampler::numStages) ==
               PolyphaseOversampler::downSections);

struct Constants
{
    __m128 directLanes = _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0));
    __m128 half = VectorMath::splat (0.5f);
    __m128 snapAbove = VectorMath::splat (1.0e-8f), snapBelow = VectorMath::splat (-1.0e-8f);
};

const Constants constants{};

/** One branch pair through its allpass cascade: for each section, output = alpha * input + state and
    state = input - alpha * output, as JUCE writes them. Sections beyond the delayed branch's count leave
    its lanes (and their state, 0) as they are. */
template <int sections, int delayedSections>
TARVO_VECTOR_INLINE __m128 cascade (__m128 x, __m128* states, const __m128* alphas, __m128 directLanes) noexcept
{
    for (int k = 0; k < sections; ++k)
    {
        const auto output = _mm_add_ps (_mm_mul_ps (alphas[k], x), states[k]);
        const auto state = _mm_sub_ps (x, _mm_mul_ps (alphas[k], output));

        if (k < delayedSections)
        {
            states[k] = state;
            x = output;
        }
        else
        {
            states[k] = _mm_and_ps (directLanes, state);
            x = _mm_or_ps (_mm_and_ps (directLanes, output), _mm_andnot_ps (directLanes, x));
        }
    }

    return x;
}

/** x = [left, right, left, right] at the rate of stage; writes the 32 / 2^stage samples per channel
    that it becomes at 32x. */
template <int stage, bool stereo>
TARVO_VECTOR_INLINE void upFrom (__m128 x, __m128* states, const __m128* alphas, __m128 directLanes, float*& outLeft,
                                 float*& outRight) noexcept
{
    using O = PolyphaseOversampler;
    constexpr int offset = offsetOf (O::upDirect, stage);
    const auto v = cascade<O::upDirect[stage], O::upDelayed[stage]> (x, states + offset, alphas + offset, directLanes);

    if constexpr (stage == O::numStages - 1)
    {
        // Direct output first, delayed second: [l0, l1, r0, r1].
        const auto pairs = _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 1, 2, 0));
        _mm_storel_pi (reinterpret_cast<__m64*> (outLeft), pairs);
        outLeft += 2;

        if constexpr (stereo)
        {
            _mm_storeh_pi (reinterpret_cast<__m64*> (outRight), pairs);
            outRight += 2;
        }
    }
    else
    {
        upFrom<stage + 1, stereo> (_mm_movelh_ps (v, v), states, alphas, directLanes, outLeft, outRight);
        upFrom<stage + 1, stereo> (_mm_movehl_ps (v, v), states, alphas, directLanes, outLeft, outRight);
    }
}

/** The next sample of stage's output, [left, right, -, -], from 32 / 2^stage samples per channel at 32x:
    (previous delayed output + direct output) * 0.5. */
template <int stage, bool stereo>
TARVO_VECTOR_INLINE __m128 downTo (const float*& left, const float*& right, __m128* states, const __m128* alphas,
                                   __m128* delays, const Constants& c) noexcept
{
    using O = PolyphaseOversampler;
    __m128 x;

    if constexpr (stage == O::numStages - 1)
    {
        const auto l = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (left));
        left += 2;
        auto r = l;

        if constexpr (stereo)
        {
            r = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (right));
            right += 2;
        }

        x = _mm_unpacklo_ps (l, r);
    }
    else
    {
        const auto first = downTo<stage + 1, stereo> (left, right, states, alphas, delays, c);
        const auto second = downTo<stage + 1, stereo> (left, right, states, alphas, delays, c);
        x = _mm_movelh_ps (first, second);
    }

    constexpr int offset = offsetOf (O::downDirect, stage);
    const auto v =
        cascade<O::downDirect[stage], O::downDelayed[stage]> (x, states + offset, alphas + offset, c.directLanes);
    const auto output = _mm_mul_ps (_mm_add_ps (_mm_movehl_ps (delays[stage], delays[stage]), v), c.half);
    delays[stage] = v;
    return output;
}

template <bool stereo>
void upBlock (const float* left, const float* right, int numSamples, float* outLeft, float* outRight,
              __m128* savedStates, const __m128* alphas) noexcept
{
    __m128 states[PolyphaseOversampler::upSections];

    for (int k = 0; k < PolyphaseOversampler::upSections; ++k)
        states[k] = savedStates[k];

    const auto directLanes = constants.directLanes;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = _mm_load_ss (left + i);
        const auto pair = _mm_unpacklo_ps (l, stereo ? _mm_load_ss (right + i) : l);
        upFrom<0, stereo> (_mm_movelh_ps (pair, pair), states, alphas, directLanes, outLeft, outRight);
    }

    for (int k = 0; k < PolyphaseOversampler::upSections; ++k)
        savedStates[k] = states[k];
}

template <bool stereo>
void downBlock (const float* left, const float* right, int numSamples, float* outLeft, float* outRight,
                __m128* savedStates, __m128* savedDelays, const __m128* alphas) noexcept
{
    __m128 states[PolyphaseOversampler::downSections], delays[PolyphaseOversampler::numStages];

    for (int k = 0; k < PolyphaseOversampler::downSections; ++k)
        states[k] = savedStates[k];

    for (int k = 0; k < PolyphaseOversampler::numStages; ++k)
        delays[k] = savedDelays[k];

    const auto& c = constants;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto output = downTo<0, stereo> (left, right, states, alphas, delays, c);
        _mm_store_ss (outLeft + i, output);

        if constexpr (stereo)
            _mm_store_ss (outRight + i, _mm_shuffle_ps (output, output, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    for (int k = 0; k < PolyphaseOversampler::downSections; ++k)
        savedStates[k] = states[k];

    for (int k = 0; k < PolyphaseOversampler::numStages; ++k)
        savedDelays[k] = delays[k];
}

/** Fills the section coefficients of one direction from JUCE's design, as its polyphase stage takes them:
    the direct path's sections, then the delayed path's after its leading pure delay. */
void design (__m128* alphas, const Sections& direct, const Sections& delayed, bool up)
{
    int offset = 0;

    for (int stage = 0; stage < PolyphaseOversampler::numStages; ++stage)
    {
        const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (
            up ? PolyphaseOversampler::transitionWidthUp (stage) : PolyphaseOversampler::transitionWidthDown (stage),
            up ? PolyphaseOversampler::stopbandDbUp (stage) : PolyphaseOversampler::stopbandDbDown (stage));

        const auto numDirect = direct[(size_t) stage], numDelayed = delayed[(size_t) stage];
        jassert (structure.directPath.size() == numDirect && structure.delayedPath.size() == numDelayed + 1);

        for (int k = 0; k < numDirect; ++k)
        {
            const auto a = structure.directPath[k]->coefficients[0];
            const auto b = k < numDelayed ? structure.delayedPath[k + 1]->coefficients[0] : 0.0f;
            alphas[offset + k] = _mm_setr_ps (a, a, b, b);
        }

        offset += numDirect;
    }
}

void snap (__m128* states, int count) noexcept
{
    const auto& c = constants;

    for (int k = 0; k < count; ++k)
    {
        // Kept when s < -1e-8 or s > 1e-8; NaN is not.
        const auto keep = _mm_or_ps (_mm_cmplt_ps (states[k], c.snapBelow), _mm_cmpgt_ps (states[k], c.snapAbove));
        states[k] = _mm_and_ps (states[k], keep);
    }
}

bool allPlusZero (const __m128* vectors, int count) noexcept
{
    auto bits = _mm_setzero_si128();

    for (int k = 0; k < count; ++k)
        bits = _mm_or_si128 (bits, _mm_castps_si128 (vectors[k]));

    return _mm_movemask_epi8 (_mm_cmpeq_epi32 (bits, _mm_setzero_si128())) == 0xffff;
}
}   // namespace

PolyphaseOversampler::PolyphaseOversampler()
{
    design (upCoefficients, upDirect, upDelayed, true);
    design (downCoefficients, downDirect, downDelayed, false);
    reset();
}

void PolyphaseOversampler::reset() noexcept
{
    for (auto& s : upStates)
        s = _mm_setzero_ps();

    for (auto& s : downStates)
        s = _mm_setzero_ps();

    for (auto& d : downDelays)
        d = _mm_setzero_ps();
}

void PolyphaseOversampler::processUp (const float* left, const float* right, bool stereo, int numSamples,
                                      float* outLeft, float* outRight) noexcept
{
    if (stereo)
        upBlock<true> (left, right, numSamples, outLeft, outRight, upStates, upCoefficients);
    else
        upBlock<false> (left, right, numSamples, outLeft, outRight, upStates, upCoefficients);
}

void PolyphaseOversampler::processDown (const float* left, const float* right, bool stereo, int numSamples,
                                        float* outLeft, float* outRight) noexcept
{
    if (stereo)
        downBlock<true> (left, right, numSamples, outLeft, outRight, downStates, downDelays, downCoefficients);
    else
        downBlock<false> (left, right, numSamples, outLeft, outRight, downStates, downDelays, downCoefficients);
}

void PolyphaseOversampler::endBlock() noexcept
{
    snap (upStates, upSections);
    snap (downStates, downSections);
}

bool PolyphaseOversampler::upIsClear() const noexcept { return allPlusZero (upStates, upSections); }

bool PolyphaseOversampler::downIsClear() const noexcept
{
    return allPlusZero (downStates, downSections) && allPlusZero (downDelays, numStages);
}
