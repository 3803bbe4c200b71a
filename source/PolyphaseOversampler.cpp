/*
 * Turns host-rate audio into 32x audio and back, working through the filter states the object
 * keeps between calls. Each block call copies those states into a Pass, steps it through pieces of
 * up to 64 host samples with an 8x buffer between the early and late stages, and the Pass
 * destructor writes the states back. A constant input to the down side takes a shorter path: a
 * cached run if one matches, otherwise stepping until the states repeat. Callers mark the end of a
 * block with endBlock(), which flushes tiny states.
 */
#include "PolyphaseOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <iterator>

namespace
{
using PolyphaseKernels::Sections;

constexpr int pieceSamples = 64;   // host samples per run of the first stages

// One Pass spans the whole block, so the filter states carry over from piece to piece and return
// to the oversampler only when it goes out of scope. Running a piece to 8x before any 32x step
// gives the same result as going sample by sample, because the two groups of stages share no state
// and meet only in at8x.
template <bool stereo>
void upBlock (PolyphaseOversampler& o, const float* left, const float* right, int numSamples, float* outLeft,
              float* outRight) noexcept
{
    using Pass = PolyphaseOversampler::Pass<stereo>;
    Pass pass (o);
    alignas (16) float at8x[pieceSamples * Pass::floatsAt8x];

    for (int start = 0; start < numSamples; start += pieceSamples)
    {
        // The last piece may be short: 150 samples run as 64, 64 and 22. Zero samples skip the
        // loop.
        const auto length = std::min (pieceSamples, numSamples - start);

        for (int i = 0; i < length; ++i)
            pass.upTo8x (left + start, stereo ? right + start : nullptr, i, at8x);

        for (int i = 0; i < length; ++i)
        {
            // at8x restarts with each piece but the output does not: with start 64 and i 3,
            // writing begins at 32 * 67 = 2144.
            const auto offset = PolyphaseOversampler::factor * (start + i);
            auto* l = outLeft + offset;
            auto* r = stereo ? outRight + offset : nullptr;
            unrolled<Pass::stepsAt32x> ([&] (auto j) TARVO_ALWAYS_INLINE
                                        { pass.template upStep32x<j> (at8x + Pass::floatsAt8x * i, l, r); });
        }
    }
}

template <bool stereo>
void downBlock (PolyphaseOversampler& o, const float* left, const float* right, int numSamples, float* outLeft,
                float* outRight) noexcept
{
    using Pass = PolyphaseOversampler::Pass<stereo>;
    Pass pass (o);
    alignas (16) float at8x[pieceSamples * Pass::floatsAt8x];

    for (int start = 0; start < numSamples; start += pieceSamples)
    {
        const auto length = std::min (pieceSamples, numSamples - start);

        for (int i = 0; i < length; ++i)
        {
            const auto offset = PolyphaseOversampler::factor * (start + i);
            const auto* l = left + offset;
            const auto* r = stereo ? right + offset : nullptr;
            unrolled<Pass::stepsAt32x> ([&] (auto j) TARVO_ALWAYS_INLINE
                                        { pass.template downStep32x<j> (l, r, at8x + Pass::floatsAt8x * i); });
        }

        // Needs the 8x samples that the loop above wrote for this piece, and goes in sample order
        // because the stages below 8x carry state from one i to the next.
        for (int i = 0; i < length; ++i)
            pass.downFrom8x (at8x, outLeft + start, stereo ? outRight + start : nullptr, i);
    }
}

/** Fills the section coefficients of one direction from JUCE's design, as its polyphase stage takes them:
    the direct path's sections, then the delayed path's after its leading pure delay. */
void design (__m128* alphas, const Sections& direct, const Sections& delayed, bool up)
{
    int offset = 0;

    // Sections are packed by direct count, the layout offsetOf() computes: the up stages start at
    // 0, 4, 7, 9 and 11.
    for (int stage = 0; stage < PolyphaseOversampler::numStages; ++stage)
    {
        const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (
            up ? PolyphaseOversampler::transitionWidthUp (stage) : PolyphaseOversampler::transitionWidthDown (stage),
            up ? PolyphaseOversampler::stopbandDbUp (stage) : PolyphaseOversampler::stopbandDbDown (stage));

        const auto numDirect = direct[(size_t) stage], numDelayed = delayed[(size_t) stage];
        // The extra delayed entry is the pure delay at index 0, which has no section here; hence k
        // + 1 below.
        jassert (structure.directPath.size() == numDirect && structure.delayedPath.size() == numDelayed + 1);

        for (int k = 0; k < numDirect; ++k)
        {
            const auto a = structure.directPath[k]->coefficients[0];
            // A delayed branch that is one section short gets 0 as filler. In up stage 0 (4
            // direct, 3 delayed) that is k = 3, where cascade() passes the delayed lanes through.
            const auto b = k < numDelayed ? structure.delayedPath[k + 1]->coefficients[0] : 0.0f;
            alphas[offset + k] = _mm_setr_ps (a, a, b, b);
        }

        offset += numDirect;
    }
}

// Masking a lane to all zero bits also turns -0 into +0, which allPlusZero() depends on. Values of
// exactly 1e-8 in magnitude are cleared too.
void snap (__m128* states, int count) noexcept
{
    const auto& c = PolyphaseKernels::constants;

    for (int k = 0; k < count; ++k)
    {
        // Kept when s < -1e-8 or s > 1e-8; NaN is not.
        const auto keep = _mm_or_ps (_mm_cmplt_ps (states[k], c.snapBelow), _mm_cmpgt_ps (states[k], c.snapAbove));
        states[k] = _mm_and_ps (states[k], keep);
    }
}

// ORs the raw bits, so a single -0 lane gives false through its sign bit, where a float comparison
// would accept it.
bool allPlusZero (const __m128* vectors, int count) noexcept
{
    auto bits = _mm_setzero_si128();

    for (int k = 0; k < count; ++k)
        bits = _mm_or_si128 (bits, _mm_castps_si128 (vectors[k]));

    return _mm_movemask_epi8 (_mm_cmpeq_epi32 (bits, _mm_setzero_si128())) == 0xffff;
}
// Compares bits rather than values: +0 and -0 differ, and a NaN equals an identical NaN. Repeated
// outputs can be copied only if the states match exactly.
bool sameBits (const __m128* a, const __m128* b, int count) noexcept
{
    auto differing = _mm_setzero_si128();

    for (int k = 0; k < count; ++k)
        differing = _mm_or_si128 (differing, _mm_xor_si128 (_mm_castps_si128 (a[k]), _mm_castps_si128 (b[k])));

    return _mm_movemask_epi8 (_mm_cmpeq_epi32 (differing, _mm_setzero_si128())) == 0xffff;
}
}   // namespace

PolyphaseOversampler::PolyphaseOversampler()
{
    design (upCoefficients, upDirect, upDelayed, true);
    design (downCoefficients, downDirect, downDelayed, false);
    reset();
}

// The cached constant runs stay valid across a reset, since their key holds the starting states
// and only the constructor sets the coefficients.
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
        upBlock<true> (*this, left, right, numSamples, outLeft, outRight);
    else
        upBlock<false> (*this, left, right, numSamples, outLeft, outRight);
}

void PolyphaseOversampler::processDown (const float* left, const float* right, bool stereo, int numSamples,
                                        float* outLeft, float* outRight) noexcept
{
    if (stereo)
        downBlock<true> (*this, left, right, numSamples, outLeft, outRight);
    else
        downBlock<false> (*this, left, right, numSamples, outLeft, outRight);
}

// The key has to be taken before stepping, which overwrites the starting states. It includes the
// rounding and denormal modes because the same input can give other bits under other modes.
void PolyphaseOversampler::processDownConstant (float k, bool stereo, int numSamples, float* outLeft,
                                                float* outRight) noexcept
{
    ConstantRunCache::Key key;
    DownStates::takeFrom (*this, key.states);
    key.constant = k;
    key.controlBits = _mm_getcsr() & (_MM_ROUND_MASK | _MM_FLUSH_ZERO_MASK | 0x0040u);   // 0x0040: denormals are zero
    key.numSamples = numSamples;
    key.stereo = stereo;

    if (const auto* run = constantRuns.find (key))
    {
        std::copy (run->left, run->left + numSamples, outLeft);

        if (stereo)
            std::copy (run->right, run->right + numSamples, outRight);

        // Leaves the filters where stepping would have left them, so the next call continues
        // seamlessly.
        DownStates::giveTo (run->endStates, *this);
        return;
    }

    stepDownConstant (k, stereo, numSamples, outLeft, outRight);
    __m128 end[ConstantRunCache::stateVectors];
    DownStates::takeFrom (*this, end);
    constantRuns.store (key, outLeft, outRight, end);
}

void PolyphaseOversampler::stepDownConstant (float k, bool stereo, int numSamples, float* outLeft,
                                             float* outRight) noexcept
{
    alignas (16) float constant[factor];
    std::fill (std::begin (constant), std::end (constant), k);

    // The states before each of the last maxCyclePeriod + 1 host samples: rounding can leave the filters
    // in a short cycle rather than at one fixed point, and a state seen again repeats what followed it.
    __m128 history[maxCyclePeriod + 1][DownStates::count];
    const auto slot = [] (int i) { return static_cast<size_t> (i % (maxCyclePeriod + 1)); };

    for (int i = 0; i < numSamples; ++i)
    {
        DownStates::takeFrom (*this, history[slot (i)]);
        // A one-sample call writes the states back before returning, so the comparison below sees
        // those after sample i.
        processDown (constant, constant, stereo, 1, outLeft + i, stereo ? outRight + i : nullptr);

        // Tries the shortest period first and looks back no further than sample 0: at i = 0 only
        // period 1 is possible.
        for (int period = 1; period <= std::min (maxCyclePeriod, i + 1); ++period)
        {
            if (! DownStates::equal (history[slot (i + 1 - period)], *this))
                continue;

            // States after sample i equal those before sample i + 1 - period: the outputs repeat.
            for (int j = i + 1; j < numSamples; ++j)
            {
                // Must run upwards, since j - period may itself be an entry this loop filled. With
                // i = 10 and period 3, output 11 copies 8 and output 14 copies 11.
                outLeft[j] = outLeft[j - period];

                if (stereo)
                    outRight[j] = outRight[j - period];
            }

            // The states at the end are those after sample numSamples - 1 of the cycle.
            const auto phase = (numSamples - 1 - i) % period;

            // With i = 10, period 3 and 16 samples, phase is 5 % 3 = 2, so the final states are
            // those recorded before sample 10. At phase 0 the current states are already right.
            if (phase != 0)
                DownStates::giveTo (history[slot (i + 1 - period + phase)], *this);

            return;
        }
    }
}

// Section states fill entries 0 to 9 and the delays 10 to 14; giveTo() and equal() rely on the
// same layout.
void PolyphaseOversampler::DownStates::takeFrom (const PolyphaseOversampler& o, __m128* copy) noexcept
{
    std::copy (std::begin (o.downStates), std::end (o.downStates), copy);
    std::copy (std::begin (o.downDelays), std::end (o.downDelays), copy + downSections);
}

void PolyphaseOversampler::DownStates::giveTo (const __m128* copy, PolyphaseOversampler& o) noexcept
{
    std::copy (copy, copy + downSections, o.downStates);
    std::copy (copy + downSections, copy + count, o.downDelays);
}

bool PolyphaseOversampler::DownStates::equal (const __m128* copy, const PolyphaseOversampler& o) noexcept
{
    return sameBits (copy, o.downStates, downSections) && sameBits (copy + downSections, o.downDelays, numStages);
}

// downDelays is left alone: it holds branch outputs, not allpass states.
void PolyphaseOversampler::endBlock() noexcept
{
    snap (upStates, upSections);
    snap (downStates, downSections);
}

bool PolyphaseOversampler::upIsClear() const noexcept { return allPlusZero (upStates, upSections); }

// The delays count as well, because each feeds the next output of its stage; the up side has none.
bool PolyphaseOversampler::downIsClear() const noexcept
{
    return allPlusZero (downStates, downSections) && allPlusZero (downDelays, numStages);
}
