#pragma once

#include "ConstantRunCache.h"
#include "VectorMath.h"
#include "WideVectorMath.h"

#include <emmintrin.h>

#include <array>
#include <type_traits>
#include <utility>

// The shape of the oversampler:
//
//   stages     five 2x half-band polyphase IIR stages per direction: up 1x->2x->4x->8x->16x->32x, down
//              the other way; each stage is a direct and a delayed branch of first-order allpass
//              sections (up 4/3, 3/2, 2/2, 2/2, 2/1 sections per branch, down 3/3, 2/2, 2/1, 2/1, 1/1).
//   lanes      one vector per section: [left direct, right direct, left delayed, right delayed]; mono
//              runs the left channel in both channel lanes, except in the last two stages while both
//              directions run, where the right channel's lanes carry the down side (Pass::packedStep32x).
//   order      up: a host sample goes through the stages to 8x for a whole run of host samples
//              (Pass::upTo8x), then, one host sample at a time, through the stage to 16x and the stage to
//              32x in 16 steps of two 32x samples (Pass::upStep32x). Down: the 16 steps of the stages
//              from 32x and from 16x per host sample (Pass::downStep32x), then the stages from 8x to 1x
//              for the whole run (Pass::downFrom8x). The saturation stage puts its level follower and
//              curve between the steps of other host samples.

/** The 32x oversampler of the saturation stage: the five 2x half-band polyphase IIR stages that
    juce::dsp::Oversampling builds for (2, 5, filterHalfBandPolyphaseIIR, maximum quality), with the same
    float operations in the same order for every channel, so that every output equals JUCE's bit for bit.

    Where JUCE runs each channel and each polyphase branch one after the other, one stage at a time over
    the whole block, this class keeps the two channels and the two branches of a stage in the four lanes
    of one vector, [left direct, right direct, left delayed, right delayed], and takes each host sample
    through all five stages at once. A branch with one allpass section fewer than the other passes its
    lanes through that section unchanged.

    JUCE rounds filter states within 1e-8 of zero to zero at the end of each of its blocks; call
    endBlock() where a JUCE block would end. processUp() and processDown() may be called on any number of
    pieces in between without changing the result. Mono runs the left channel in both channel lanes.

    The code is compiled without FMA contraction, so that every build rounds as JUCE's does. */
class PolyphaseOversampler
{
public:
    static constexpr int factor = 32;
    static constexpr int numStages = 5;

    /** Designs the filters with JUCE's own design function and clears the states. */
    PolyphaseOversampler();

    /** Clears every filter state, as juce::dsp::Oversampling::reset() does. */
    void reset() noexcept;

    /** Host samples in (left and right, right ignored when mono) to factor times as many samples per
        channel out. output and input must not overlap. */
    void processUp (const float* left, const float* right, bool stereo, int numSamples, float* outLeft,
                    float* outRight) noexcept;

    /** factor * numSamples samples per channel in, numSamples host samples out. */
    void processDown (const float* left, const float* right, bool stereo, int numSamples, float* outLeft,
                      float* outRight) noexcept;

    /** processDown() of numSamples host samples whose oversampled input is k throughout, in both channels.
        Once the down states after a host sample equal those before one of the last maxCyclePeriod host
        samples, the filters sit at a fixed point or in a cycle and every later output repeats: the rest
        is filled in without stepping them. A run from states and a k seen before is copied from a cache. */
    void processDownConstant (float k, bool stereo, int numSamples, float* outLeft, float* outRight) noexcept;

    /** JUCE's end-of-block rule: every allpass state with |s| <= 1e-8 (or NaN) becomes 0. */
    void endBlock() noexcept;

    /** True when every state of both directions is +0, so that a block of +0 input gives +0 out of
        processUp() and leaves the up states as they are, and likewise for processDown(). */
    bool upIsClear() const noexcept;
    bool downIsClear() const noexcept;

    /** Allpass sections per stage and branch, as JUCE's design yields them for these parameters. */
    static constexpr std::array<int, numStages> upDirect{ 4, 3, 2, 2, 2 }, upDelayed{ 3, 2, 2, 2, 1 };
    static constexpr std::array<int, numStages> downDirect{ 3, 2, 2, 2, 1 }, downDelayed{ 3, 2, 1, 1, 1 };

    /** JUCE's transition widths and stop-band gains of stage n (0 = the first, at the host rate). */
    static float transitionWidthUp (int stage) noexcept { return 0.10f * (stage == 0 ? 0.5f : 1.0f); }
    static float transitionWidthDown (int stage) noexcept { return 0.12f * (stage == 0 ? 0.5f : 1.0f); }
    static float stopbandDbUp (int stage) noexcept { return -90.0f + 10.0f * (float) stage; }
    static float stopbandDbDown (int stage) noexcept { return -75.0f + 10.0f * (float) stage; }

    static constexpr int upSections = 13;     // sum of the larger branch of every up stage
    static constexpr int downSections = 10;   // likewise down

    /** The states in locals for a run of host samples, with the work of a host sample cut in two: the
        first three stages (up to and down from 8x) run over a whole run of host samples at once, through a
        small buffer, so that their latency overlaps from sample to sample; the last two stages are cut
        into the 16 steps of the last stage (each taking or giving two 32x samples per channel, and every
        second one also stepping the stage from 8x to 16x), so that a caller can put other work between them.
        Independent chains side by side are what the processor overlaps. The states go back into the
        oversampler when the pass ends. One pass at a time; each direction's calls go in sample order.

        The 8x buffers hold 16 floats per host sample: pairs (left, right) of consecutive 8x samples.

        Up: upTo8x (i) for every host sample of the run, then upStep32x<0> .. upStep32x<15> per host
        sample, step j writing 2 samples per channel at 2j. Down: downStep32x<0> .. downStep32x<15> per host
        sample, step j reading 2 samples per channel at 2j, then downFrom8x (i) for every host sample. */
    template <bool stereo>
    class Pass
    {
    public:
        static constexpr int stepsAt32x = factor / 2;
        static constexpr int stageFrom8x = 3;                       // the first stage that runs step by step, 8x to 16x
        static constexpr int floatsAt8x = 2 * (1 << stageFrom8x);   // per host sample

        explicit Pass (PolyphaseOversampler& owner) noexcept;

        ~Pass()
        {
            for (int k = 0; k < upSections; ++k)
                oversampler.upStates[k] = upStates[k];

            for (int k = 0; k < downSections; ++k)
                oversampler.downStates[k] = downStates[k];

            for (int k = 0; k < numStages; ++k)
                oversampler.downDelays[k] = delays[k];
        }

        void upTo8x (const float* left, const float* right, int i, float* at8x) noexcept;
        template <int j>
        void upStep32x (const float* at8x, float* outLeft, float* outRight) noexcept;

        template <int j>
        void downStep32x (const float* left, const float* right, float* at8x) noexcept;
        void downFrom8x (const float* at8x, float* outLeft, float* outRight, int i) noexcept;

        /** Mono only: the last two stages of both directions in one vector, [up direct, down direct, up
            delayed, down delayed], where the stereo layout carries the right channel; for host samples
            that go up and down at once (the up one, the down one any earlier). Between beginPacked() and
            endPacked(), packedStep32x<0> .. packedStep32x<15> per host sample replace upStep32x and downStep32x; every
            lane gets the operations it gets from them. beginPacked() takes the first host sample's 8x
            samples; packedStep32x takes the next host sample's too (nullptr when it does not go up), since
            its first two up steps at 16x run beside the last two down steps at 16x of this one. */
        void beginPacked (const float* at8xUp) noexcept;
        template <int j>
        void packedStep32x (const float* at8xUp, const float* nextAt8xUp, float* out, const float* in,
                            float* at8xDown) noexcept;
        void endPacked() noexcept;

        /** Stereo with AVX2 only: the same for both channels, on eight lanes, the up side in lanes 0..3 and
            the down side in lanes 4..7, each in the stereo layout. */
        TARVO_AVX2 void beginWidePacked (const float* at8xUp) noexcept;
        template <int j>
        TARVO_AVX2 void widePackedStep32x (const float* at8xUp, const float* nextAt8xUp, float* outLeft,
                                           float* outRight, const float* inLeft, const float* inRight,
                                           float* at8xDown) noexcept;
        TARVO_AVX2 void endWidePacked() noexcept;

        Pass (const Pass&) = delete;
        Pass& operator= (const Pass&) = delete;

    private:
        PolyphaseOversampler& oversampler;
        __m128 upStates[upSections], downStates[downSections], delays[numStages];
        __m128 upLatest[numStages];    // each up stage's latest output
        __m128 upAhead;                // packed: the 16x output of the 8x sample after upLatest's
        __m128 downFirst[numStages];   // each down stage's output waiting for its pair
        __m128 downLatest;             // the output of the part's first stage, [left, right, -, -]

        template <int stage>
        __m128 upStep (__m128 x) noexcept;
        template <int stage>
        __m128 downStep (__m128 x) noexcept;
        template <int from, int last, int j>
        void upStages() noexcept;
        template <int first, int last, int j>
        void carryDown (__m128 output) noexcept;

        // The packed layout's sections (16x stage: 2, 32x stage: 2), coefficients, delays and the 32x
        // down stage's output waiting for its pair (lane 1).
        static constexpr int packedSections = 4;
        __m128 packedStates[packedSections], packedCoefficients[packedSections], packedDelays[2];
        __m128 packedDownFirst;

        __m256 widePackedStates[packedSections], widePackedCoefficients[packedSections];

        template <bool withUp>
        TARVO_AVX2 __m256 widePackedCascade16x (__m256 x) noexcept;
        TARVO_AVX2 __m256 widePackedCascade32x (__m256 x) noexcept;

        template <bool withUp>
        __m128 packedCascade16x (__m128 x) noexcept;
        __m128 packedCascade32x (__m128 x) noexcept;

        // While packed, the up side's 16x stage runs two 8x samples ahead of the 32x stage rather than
        // one: what an odd step computes at 16x reaches the 32x stage three steps later, so that the
        // vectors both directions share do not chain each step's up side to the previous step's down side.
        __m128 firstUpSteps16x (const float* at8xUp) noexcept;
        template <int j>
        static const float* aheadAt8x (const float* at8xUp, const float* nextAt8xUp) noexcept;
    };

    static constexpr int maxCyclePeriod = 8;

private:
    /** Every down state in one array, for processDownConstant(): the sections', then the delays. */
    struct DownStates
    {
        static constexpr int count = downSections + numStages;

        static void takeFrom (const PolyphaseOversampler& o, __m128* copy) noexcept;
        static void giveTo (const __m128* copy, PolyphaseOversampler& o) noexcept;
        static bool equal (const __m128* copy, const PolyphaseOversampler& o) noexcept;
    };

    static_assert (DownStates::count == ConstantRunCache::stateVectors);

    ConstantRunCache constantRuns;

    void stepDownConstant (float k, bool stereo, int numSamples, float* outLeft, float* outRight) noexcept;

    // Per section: coefficient vector (direct lanes, delayed lanes), its state and whether the delayed
    // lanes take part.
    alignas (16) __m128 upCoefficients[upSections];
    alignas (16) __m128 upStates[upSections];
    alignas (16) __m128 downCoefficients[downSections];
    alignas (16) __m128 downStates[downSections];
    alignas (16) __m128 downDelays[numStages];   // the delayed branch's last output, lanes 2 and 3
};

// The per-sample code, here so that it inlines into callers' loops. Whoever includes it compiles it
// without FMA contraction (see CMakeLists.txt).
namespace PolyphaseKernels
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

// The allpass cascade's masks and numbers, each in all four lanes.
struct CascadeLanes
{
    __m128 directLanes = _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0));
    __m128 half = VectorMath::splat (0.5f);
    __m128 snapAbove = VectorMath::splat (1.0e-8f), snapBelow = VectorMath::splat (-1.0e-8f);
};

inline const CascadeLanes constants{};

/** Calls f with std::integral_constant<int, j> for each j of the sequence, unrolled. */
template <typename F, int... js>
TARVO_VECTOR_INLINE void forEachIndex (F& f, std::integer_sequence<int, js...>) noexcept
{
    (f (std::integral_constant<int, js>{}), ...);
}

/** One branch pair through its allpass cascade: for each section, output = alpha * input + state and
    state = input - alpha * output, as JUCE writes them. Sections beyond the delayed branch's count leave
    its lanes (and their state, 0) as they are. These are sections offset .. offset + sections - 1 of a
    direction, unrolled at compile time so that every state is a fixed array element the compiler can
    keep in a register. */
template <int offset, int sections, int delayedSections, size_t n>
TARVO_VECTOR_INLINE __m128 cascade (__m128 x, __m128 (&states)[n], const __m128* alphas, __m128 directLanes) noexcept
{
    auto step = [&] (auto index) TARVO_ALWAYS_INLINE
    {
        constexpr int k = decltype (index)::value;
        const auto output = _mm_add_ps (_mm_mul_ps (alphas[offset + k], x), states[offset + k]);
        const auto state = _mm_sub_ps (x, _mm_mul_ps (alphas[offset + k], output));

        if constexpr (k < delayedSections)
        {
            states[offset + k] = state;
            x = output;
        }
        else
        {
            // The direct lanes of output and the delayed lanes of x, in one shuffle.
            states[offset + k] = _mm_and_ps (directLanes, state);
            x = _mm_shuffle_ps (output, x, _MM_SHUFFLE (3, 2, 1, 0));
        }
    };

    forEachIndex (step, std::make_integer_sequence<int, sections>{});
    return x;
}

}   // namespace PolyphaseKernels

/** Calls f with std::integral_constant<int, j> for j = 0 .. count - 1, unrolled. */
template <int count, typename F>
TARVO_VECTOR_INLINE void unrolled (F&& f) noexcept
{
    PolyphaseKernels::forEachIndex (f, std::make_integer_sequence<int, count>{});
}

template <bool stereo>
PolyphaseOversampler::Pass<stereo>::Pass (PolyphaseOversampler& owner) noexcept : oversampler (owner)
{
    for (int k = 0; k < upSections; ++k)
        upStates[k] = owner.upStates[k];

    for (int k = 0; k < downSections; ++k)
        downStates[k] = owner.downStates[k];

    for (int k = 0; k < numStages; ++k)
    {
        delays[k] = owner.downDelays[k];
        upLatest[k] = downFirst[k] = _mm_setzero_ps();
    }

    downLatest = upAhead = _mm_setzero_ps();
}

template <bool stereo>
template <int stage>
TARVO_VECTOR_INLINE __m128 PolyphaseOversampler::Pass<stereo>::upStep (__m128 x) noexcept
{
    using namespace PolyphaseKernels;
    constexpr int offset = offsetOf (upDirect, stage);
    return cascade<offset, upDirect[stage], upDelayed[stage]> (x, upStates, oversampler.upCoefficients,
                                                               constants.directLanes);
}

template <bool stereo>
template <int from, int last, int j>
TARVO_VECTOR_INLINE void PolyphaseOversampler::Pass<stereo>::upStages() noexcept
{
    // Step j of stage last, for stages from .. last in that order: stage s steps once every
    // 2^(last - s) steps, on the direct half (lanes 0, 1) of the previous stage's output first and on the
    // delayed half (lanes 2, 3) second: the order of JUCE's stage-by-stage loops.
    unrolled<last - from + 1> (
        [&] (auto index) TARVO_ALWAYS_INLINE
        {
            constexpr int stage = from + decltype (index)::value;
            constexpr int period = 1 << (last - stage);

            if constexpr (j % period == 0)
            {
                const auto& previous = upLatest[stage - 1];
                const auto x =
                    ((j / period) % 2 == 0) ? _mm_movelh_ps (previous, previous) : _mm_movehl_ps (previous, previous);
                upLatest[stage] = upStep<stage> (x);
            }
        });
}

template <bool stereo>
TARVO_VECTOR_INLINE void PolyphaseOversampler::Pass<stereo>::upTo8x (const float* left, const float* right, int i,
                                                                     float* at8x) noexcept
{
    const auto l = _mm_load_ss (left + i);
    const auto pair = _mm_unpacklo_ps (l, stereo ? _mm_load_ss (right + i) : l);
    upLatest[0] = upStep<0> (_mm_movelh_ps (pair, pair));   // [l, r, l, r]: both branches of both channels

    // Stage stageFrom8x - 1 steps four times; each output is two 8x samples, [l0, r0, l1, r1].
    unrolled<(1 << (stageFrom8x - 1))> (
        [&] (auto index) TARVO_ALWAYS_INLINE
        {
            constexpr int j = decltype (index)::value;
            upStages<1, stageFrom8x - 1, j>();
            _mm_storeu_ps (at8x + floatsAt8x * i + 4 * j, upLatest[stageFrom8x - 1]);
        });
}

template <bool stereo>
template <int j>
TARVO_VECTOR_INLINE void PolyphaseOversampler::Pass<stereo>::upStep32x (const float* at8x, float* outLeft,
                                                                        float* outRight) noexcept
{
    constexpr int last = numStages - 1;

    if constexpr (j % (1 << (last - stageFrom8x)) == 0)
    {
        // The next 8x sample, [l, r, l, r].
        const auto pair = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (at8x + j));
        upLatest[stageFrom8x] = upStep<stageFrom8x> (_mm_movelh_ps (pair, pair));
    }

    upStages<stageFrom8x + 1, last, j>();

    // Direct output first, delayed second: [l0, l1, r0, r1].
    const auto& v = upLatest[last];
    const auto pairs = _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 1, 2, 0));
    _mm_storel_pi (reinterpret_cast<__m64*> (outLeft + 2 * j), pairs);

    if constexpr (stereo)
        _mm_storeh_pi (reinterpret_cast<__m64*> (outRight + 2 * j), pairs);
}

template <bool stereo>
template <int stage>
TARVO_VECTOR_INLINE __m128 PolyphaseOversampler::Pass<stereo>::downStep (__m128 x) noexcept
{
    // x = [l(2i), r(2i), l(2i+1), r(2i+1)]; out = (previous delayed output + direct output) * 0.5.
    using namespace PolyphaseKernels;
    constexpr int offset = offsetOf (downDirect, stage);
    const auto v = cascade<offset, downDirect[stage], downDelayed[stage]> (x, downStates, oversampler.downCoefficients,
                                                                           constants.directLanes);
    const auto output = _mm_mul_ps (_mm_add_ps (_mm_movehl_ps (delays[stage], delays[stage]), v), constants.half);
    delays[stage] = v;
    return output;
}

namespace PolyphaseKernels
{
/** The stage of first .. last where the output of stage last's step j stops on its way down: output n
    of a stage (counted within the part's step) waits for its pair when n is even; with the pair the
    previous stage steps, down to first, whose output is the part's. */
constexpr int carryEnd (int first, int last, int j)
{
    int stage = last;

    while (stage > first && ((j + 1) / (1 << (last - stage)) - 1) % 2 != 0)
        --stage;

    return stage;
}

static_assert (carryEnd (0, 4, 0) == 4 && carryEnd (0, 4, 1) == 3 && carryEnd (0, 4, 3) == 2 &&
               carryEnd (0, 4, 15) == 0 && carryEnd (3, 4, 1) == 3);
}   // namespace PolyphaseKernels

template <bool stereo>
template <int first, int last, int j>
TARVO_VECTOR_INLINE void PolyphaseOversampler::Pass<stereo>::carryDown (__m128 output) noexcept
{
    // The output of stage last goes down the stages that complete a pair with it, then waits for its
    // pair, or at stage first leaves the part.
    constexpr int end = PolyphaseKernels::carryEnd (first, last, j);

    unrolled<last - end> (
        [&] (auto index) TARVO_ALWAYS_INLINE
        {
            constexpr int stage = last - decltype (index)::value;
            output = downStep<stage - 1> (_mm_movelh_ps (downFirst[stage], output));
        });

    if constexpr (end == first)
        downLatest = output;
    else
        downFirst[end] = output;
}

template <bool stereo>
template <int j>
TARVO_VECTOR_INLINE void PolyphaseOversampler::Pass<stereo>::downStep32x (const float* left, const float* right,
                                                                          float* at8x) noexcept
{
    constexpr int last = numStages - 1;
    const auto l = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (left + 2 * j));
    const auto r = stereo ? _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (right + 2 * j)) : l;
    carryDown<stageFrom8x, last, j> (downStep<last> (_mm_unpacklo_ps (l, r)));

    // Every second step completes an 8x sample, [l, r].
    constexpr int period = 1 << (last - stageFrom8x);

    if constexpr ((j + 1) % period == 0)
        _mm_storel_pi (reinterpret_cast<__m64*> (at8x + 2 * ((j + 1) / period - 1)), downLatest);
}

template <bool stereo>
TARVO_VECTOR_INLINE void PolyphaseOversampler::Pass<stereo>::downFrom8x (const float* at8x, float* outLeft,
                                                                         float* outRight, int i) noexcept
{
    // Pairs of 8x samples, [l0, r0, l1, r1], are what stage stageFrom8x - 1 takes.
    unrolled<(1 << (stageFrom8x - 1))> (
        [&] (auto index) TARVO_ALWAYS_INLINE
        {
            constexpr int j = decltype (index)::value;
            const auto x = _mm_loadu_ps (at8x + floatsAt8x * i + 4 * j);
            carryDown<0, stageFrom8x - 1, j> (downStep<stageFrom8x - 1> (x));
        });

    _mm_store_ss (outLeft + i, downLatest);

    if constexpr (stereo)
        _mm_store_ss (outRight + i, _mm_shuffle_ps (downLatest, downLatest, _MM_SHUFFLE (1, 1, 1, 1)));
}

namespace PolyphaseKernels
{
/** [a0, b0, a2, b2]: lanes 0 and 2 of a and b side by side, as the packed layout keeps them. */
TARVO_VECTOR_INLINE __m128 interleaveEven (__m128 a, __m128 b) noexcept
{
    return _mm_movelh_ps (_mm_unpacklo_ps (a, b), _mm_unpackhi_ps (a, b));
}

/** Lanes 0 and 2 of x in both channel lanes, [x0, x0, x2, x2]: the stereo layout of a mono state. */
TARVO_VECTOR_INLINE __m128 bothChannels (__m128 x, bool odd) noexcept
{
    return odd ? _mm_shuffle_ps (x, x, _MM_SHUFFLE (3, 3, 1, 1)) : _mm_shuffle_ps (x, x, _MM_SHUFFLE (2, 2, 0, 0));
}

/** Where mask is set, ifTrue, elsewhere ifFalse. */
TARVO_VECTOR_INLINE __m128 selectLanes (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
}

/** One packed section: output = alpha * input + state, state = input - alpha * output in every lane, as
    cascade() does. */
TARVO_VECTOR_INLINE __m128 packedSection (__m128 x, __m128& state, __m128 alpha) noexcept
{
    const auto output = _mm_add_ps (_mm_mul_ps (alpha, x), state);
    state = _mm_sub_ps (x, _mm_mul_ps (alpha, output));
    return output;
}

/** The same where some lanes have no such section: lanes outside active pass their input on and keep a
    state of 0. */
TARVO_VECTOR_INLINE __m128 packedSection (__m128 x, __m128& state, __m128 alpha, __m128 active) noexcept
{
    const auto output = packedSection (x, state, alpha);
    state = _mm_and_ps (active, state);
    return selectLanes (active, output, x);
}

/** The same where only lane 0 has the section (active holds lane 0 only): the select is one move. */
TARVO_VECTOR_INLINE __m128 packedSectionLane0 (__m128 x, __m128& state, __m128 alpha, __m128 active) noexcept
{
    const auto output = packedSection (x, state, alpha);
    state = _mm_and_ps (active, state);
    return _mm_move_ss (x, output);
}

struct PackedConstants
{
    __m128 upLanes = _mm_castsi128_ps (_mm_setr_epi32 (-1, 0, -1, 0));
    __m128 allButDownDelayed = _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, -1, 0));
    __m128 upDirectOnly = _mm_castsi128_ps (_mm_setr_epi32 (-1, 0, 0, 0));
};

inline const PackedConstants packedConstants{};
}   // namespace PolyphaseKernels

template <bool stereo>
TARVO_VECTOR_INLINE __m128 PolyphaseOversampler::Pass<stereo>::firstUpSteps16x (const float* at8xUp) noexcept
{
    const auto step = [&] (const float* at8x) TARVO_ALWAYS_INLINE
    {
        const auto pair = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (at8x));
        return upStep<stageFrom8x> (_mm_movelh_ps (pair, pair));
    };

    const auto first = step (at8xUp);
    upAhead = step (at8xUp + 2);
    return first;
}

template <bool stereo>
template <int j>
TARVO_VECTOR_INLINE const float* PolyphaseOversampler::Pass<stereo>::aheadAt8x (const float* at8xUp,
                                                                                const float* nextAt8xUp) noexcept
{
    // Odd step j steps the up side's 16x stage on 8x sample j / 2 + 2: null when that belongs to a host
    // sample that does not go up.
    constexpr int n = j / 2 + 2, perHostSample = stepsAt32x / 2;

    if constexpr (n < perHostSample)
        return at8xUp + 2 * n;
    else
        return nextAt8xUp != nullptr ? nextAt8xUp + 2 * (n - perHostSample) : nullptr;
}

template <bool stereo>
TARVO_VECTOR_INLINE void PolyphaseOversampler::Pass<stereo>::beginPacked (const float* at8xUp) noexcept
{
    static_assert (! stereo, "the packed layout fills the lanes of the right channel");
    using namespace PolyphaseKernels;
    static_assert (upDirect[3] == 2 && upDelayed[3] == 2 && downDirect[3] == 2 && downDelayed[3] == 1);
    static_assert (upDirect[4] == 2 && upDelayed[4] == 1 && downDirect[4] == 1 && downDelayed[4] == 1);
    constexpr int up16x = offsetOf (upDirect, 3), up32x = offsetOf (upDirect, 4);
    constexpr int down16x = offsetOf (downDirect, 3), down32x = offsetOf (downDirect, 4);

    // The first host sample's first two up steps at 16x, as upStep32x<0> and upStep32x<2> take them.
    upLatest[stageFrom8x] = firstUpSteps16x (at8xUp);

    const auto* up = oversampler.upCoefficients;
    const auto* down = oversampler.downCoefficients;
    const auto none = _mm_setzero_ps();
    const __m128 upSide[packedSections] = { upStates[up16x], upStates[up16x + 1], upStates[up32x],
                                            upStates[up32x + 1] };
    const __m128 downSide[packedSections] = { downStates[down16x], downStates[down16x + 1], downStates[down32x], none };
    const __m128 upAlphas[packedSections] = { up[up16x], up[up16x + 1], up[up32x], up[up32x + 1] };
    const __m128 downAlphas[packedSections] = { down[down16x], down[down16x + 1], down[down32x], none };

    for (int k = 0; k < packedSections; ++k)
    {
        packedStates[k] = interleaveEven (upSide[k], downSide[k]);
        packedCoefficients[k] = interleaveEven (upAlphas[k], downAlphas[k]);
    }

    // The delayed branch's last output sits in lane 2 of delays; the packed down lanes are 1 and 3.
    packedDelays[0] = interleaveEven (none, delays[3]);
    packedDelays[1] = interleaveEven (none, delays[4]);
    packedDownFirst = none;
}

template <bool stereo>
TARVO_VECTOR_INLINE void PolyphaseOversampler::Pass<stereo>::endPacked() noexcept
{
    using namespace PolyphaseKernels;
    constexpr int up16x = offsetOf (upDirect, 3), up32x = offsetOf (upDirect, 4);
    constexpr int down16x = offsetOf (downDirect, 3), down32x = offsetOf (downDirect, 4);

    // Mono keeps the left channel's values in the right channel's lanes too.
    upStates[up16x] = bothChannels (packedStates[0], false);
    upStates[up16x + 1] = bothChannels (packedStates[1], false);
    upStates[up32x] = bothChannels (packedStates[2], false);
    upStates[up32x + 1] = bothChannels (packedStates[3], false);
    downStates[down16x] = bothChannels (packedStates[0], true);
    downStates[down16x + 1] = bothChannels (packedStates[1], true);
    downStates[down32x] = bothChannels (packedStates[2], true);
    delays[3] = bothChannels (packedDelays[0], true);
    delays[4] = bothChannels (packedDelays[1], true);
}

template <bool stereo>
template <bool withUp>
TARVO_VECTOR_INLINE __m128 PolyphaseOversampler::Pass<stereo>::packedCascade16x (__m128 x) noexcept
{
    // Sections: up direct 2, down direct 2, up delayed 2, down delayed 1.
    using namespace PolyphaseKernels;
    const auto& c = packedConstants;
    const auto upBefore0 = packedStates[0], upBefore1 = packedStates[1];
    x = packedSection (x, packedStates[0], packedCoefficients[0]);
    x = packedSection (x, packedStates[1], packedCoefficients[1], c.allButDownDelayed);

    if constexpr (! withUp)
    {
        // Only the down side steps: the up lanes keep their states.
        packedStates[0] = selectLanes (c.upLanes, upBefore0, packedStates[0]);
        packedStates[1] = selectLanes (c.upLanes, upBefore1, packedStates[1]);
    }

    return x;
}

template <bool stereo>
TARVO_VECTOR_INLINE __m128 PolyphaseOversampler::Pass<stereo>::packedCascade32x (__m128 x) noexcept
{
    // Sections: up direct 2, every other lane 1.
    using namespace PolyphaseKernels;
    const auto& c = packedConstants;
    x = packedSection (x, packedStates[2], packedCoefficients[2]);
    return packedSectionLane0 (x, packedStates[3], packedCoefficients[3], c.upDirectOnly);
}

template <bool stereo>
template <int j>
TARVO_VECTOR_INLINE void PolyphaseOversampler::Pass<stereo>::packedStep32x (const float* at8xUp,
                                                                            const float* nextAt8xUp, float* out,
                                                                            const float* in, float* at8xDown) noexcept
{
    using namespace PolyphaseKernels;
    const auto& half = constants.half;

    // 32x: the up input (lane 0 of the 16x output for an even step, lane 2 for an odd one) in the up
    // lanes, the pair of 32x samples in the down lanes: [u, even, u, odd].
    const auto& latest = upLatest[stageFrom8x];
    const auto u = j % 2 == 0 ? _mm_shuffle_ps (latest, latest, _MM_SHUFFLE (0, 0, 0, 0))
                              : _mm_shuffle_ps (latest, latest, _MM_SHUFFLE (2, 2, 2, 2));
    const auto pair = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (in + 2 * j));
    const auto v = packedCascade32x (_mm_unpacklo_ps (u, pair));

    // Up: direct output first, delayed second. Down: (previous delayed output + direct output) * 0.5, in
    // lane 1.
    _mm_storel_pi (reinterpret_cast<__m64*> (out + 2 * j), _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 1, 2, 0)));
    const auto down = _mm_mul_ps (_mm_add_ps (_mm_movehl_ps (packedDelays[1], packedDelays[1]), v), half);
    packedDelays[1] = v;

    if constexpr (j % 2 == 0)
    {
        packedDownFirst = down;
    }
    else
    {
        // 16x: an up step two 8x samples ahead (those of the next host sample from step 13 on) beside
        // the down step on this pair of 32x outputs: [next 8x, first, next 8x, second].
        const auto* next = aheadAt8x<j> (at8xUp, nextAt8xUp);
        const auto pairs = _mm_shuffle_ps (packedDownFirst, down, _MM_SHUFFLE (1, 1, 1, 1));
        const auto step = [&] (const float* source) TARVO_ALWAYS_INLINE
        {
            const auto z = _mm_shuffle_ps (_mm_load1_ps (source), pairs, _MM_SHUFFLE (2, 0, 0, 0));
            return _mm_shuffle_ps (z, z, _MM_SHUFFLE (3, 1, 2, 0));
        };
        __m128 v16;

        if (next != nullptr)
            v16 = packedCascade16x<true> (step (next));
        else
            v16 = packedCascade16x<false> (step (at8xUp));

        upLatest[stageFrom8x] = upAhead;
        upAhead = v16;
        constexpr int m = j / 2;
        const auto down16 = _mm_mul_ps (_mm_add_ps (_mm_movehl_ps (packedDelays[0], packedDelays[0]), v16), half);
        packedDelays[0] = v16;
        // The 8x sample, [l, l], as mono's downStep32x writes it.
        _mm_storel_pi (reinterpret_cast<__m64*> (at8xDown + 2 * m),
                       _mm_shuffle_ps (down16, down16, _MM_SHUFFLE (1, 1, 1, 1)));
    }
}

namespace PolyphaseKernels
{
/** One section on eight lanes, as packedSection: lanes whose bit in active is clear pass their input on
    and keep a state of 0. */
template <int active>
TARVO_AVX2_INLINE __m256 widePackedSection (__m256 x, __m256& state, __m256 alpha) noexcept
{
    const auto output = _mm256_add_ps (_mm256_mul_ps (alpha, x), state);
    const auto next = _mm256_sub_ps (x, _mm256_mul_ps (alpha, output));

    if constexpr (active == 0xff)
    {
        state = next;
        return output;
    }
    else
    {
        state = _mm256_blend_ps (_mm256_setzero_ps(), next, active);
        return _mm256_blend_ps (x, output, active);
    }
}

TARVO_AVX2_INLINE __m256 halves (__m128 low, __m128 high) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1);
}
}   // namespace PolyphaseKernels

template <bool stereo>
inline TARVO_AVX2 void PolyphaseOversampler::Pass<stereo>::beginWidePacked (const float* at8xUp) noexcept
{
    static_assert (stereo, "mono packs its last stages in four lanes");
    using namespace PolyphaseKernels;
    constexpr int up16x = offsetOf (upDirect, 3), up32x = offsetOf (upDirect, 4);
    constexpr int down16x = offsetOf (downDirect, 3), down32x = offsetOf (downDirect, 4);

    // The first host sample's first two up steps at 16x, as upStep32x<0> and upStep32x<2> take them.
    upLatest[stageFrom8x] = firstUpSteps16x (at8xUp);

    const auto* up = oversampler.upCoefficients;
    const auto* down = oversampler.downCoefficients;
    const auto none = _mm_setzero_ps();
    widePackedStates[0] = halves (upStates[up16x], downStates[down16x]);
    widePackedStates[1] = halves (upStates[up16x + 1], downStates[down16x + 1]);
    widePackedStates[2] = halves (upStates[up32x], downStates[down32x]);
    widePackedStates[3] = halves (upStates[up32x + 1], none);
    widePackedCoefficients[0] = halves (up[up16x], down[down16x]);
    widePackedCoefficients[1] = halves (up[up16x + 1], down[down16x + 1]);
    widePackedCoefficients[2] = halves (up[up32x], down[down32x]);
    widePackedCoefficients[3] = halves (up[up32x + 1], none);
}

template <bool stereo>
inline TARVO_AVX2 void PolyphaseOversampler::Pass<stereo>::endWidePacked() noexcept
{
    using namespace PolyphaseKernels;
    constexpr int up16x = offsetOf (upDirect, 3), up32x = offsetOf (upDirect, 4);
    constexpr int down16x = offsetOf (downDirect, 3), down32x = offsetOf (downDirect, 4);
    upStates[up16x] = WideVectorMath::lowHalf (widePackedStates[0]);
    upStates[up16x + 1] = WideVectorMath::lowHalf (widePackedStates[1]);
    upStates[up32x] = WideVectorMath::lowHalf (widePackedStates[2]);
    upStates[up32x + 1] = WideVectorMath::lowHalf (widePackedStates[3]);
    downStates[down16x] = WideVectorMath::highHalf (widePackedStates[0]);
    downStates[down16x + 1] = WideVectorMath::highHalf (widePackedStates[1]);
    downStates[down32x] = WideVectorMath::highHalf (widePackedStates[2]);
}

template <bool stereo>
template <bool withUp>
TARVO_AVX2_INLINE __m256 PolyphaseOversampler::Pass<stereo>::widePackedCascade16x (__m256 x) noexcept
{
    // Up: 2 sections in both branches; down: 2 in the direct branch (lanes 4, 5), 1 in the delayed one.
    using namespace PolyphaseKernels;
    const auto upBefore0 = widePackedStates[0], upBefore1 = widePackedStates[1];
    x = widePackedSection<0xff> (x, widePackedStates[0], widePackedCoefficients[0]);
    x = widePackedSection<0x3f> (x, widePackedStates[1], widePackedCoefficients[1]);

    if constexpr (! withUp)
    {
        // Only the down side steps: the up lanes keep their states.
        widePackedStates[0] = _mm256_blend_ps (widePackedStates[0], upBefore0, 0x0f);
        widePackedStates[1] = _mm256_blend_ps (widePackedStates[1], upBefore1, 0x0f);
    }

    return x;
}

template <bool stereo>
TARVO_AVX2_INLINE __m256 PolyphaseOversampler::Pass<stereo>::widePackedCascade32x (__m256 x) noexcept
{
    // Up: 2 sections in the direct branch (lanes 0, 1), 1 in the delayed one; down: 1 in both.
    using namespace PolyphaseKernels;
    x = widePackedSection<0xff> (x, widePackedStates[2], widePackedCoefficients[2]);
    return widePackedSection<0x03> (x, widePackedStates[3], widePackedCoefficients[3]);
}

template <bool stereo>
template <int j>
inline TARVO_AVX2 void
PolyphaseOversampler::Pass<stereo>::widePackedStep32x (const float* at8xUp, const float* nextAt8xUp, float* outLeft,
                                                       float* outRight, const float* inLeft, const float* inRight,
                                                       float* at8xDown) noexcept
{
    using namespace PolyphaseKernels;
    const auto& half = constants.half;

    // 32x: the inputs of upStep32x<j> and downStep32x<j> side by side.
    const auto& latest = upLatest[stageFrom8x];
    const auto upIn = j % 2 == 0 ? _mm_movelh_ps (latest, latest) : _mm_movehl_ps (latest, latest);
    const auto l = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (inLeft + 2 * j));
    const auto r = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (inRight + 2 * j));
    const auto v = widePackedCascade32x (halves (upIn, _mm_unpacklo_ps (l, r)));

    const auto up = WideVectorMath::lowHalf (v);
    const auto pairs = _mm_shuffle_ps (up, up, _MM_SHUFFLE (3, 1, 2, 0));
    _mm_storel_pi (reinterpret_cast<__m64*> (outLeft + 2 * j), pairs);
    _mm_storeh_pi (reinterpret_cast<__m64*> (outRight + 2 * j), pairs);

    constexpr int last = numStages - 1;
    const auto downV = WideVectorMath::highHalf (v);
    const auto down = _mm_mul_ps (_mm_add_ps (_mm_movehl_ps (delays[last], delays[last]), downV), half);
    delays[last] = downV;

    if constexpr (j % 2 == 0)
    {
        downFirst[last] = down;
    }
    else
    {
        // 16x: an up step two 8x samples ahead (those of the next host sample from step 13 on) beside
        // the down step on this pair of 32x outputs.
        constexpr int m = j / 2;
        const auto* next = aheadAt8x<j> (at8xUp, nextAt8xUp);
        const auto downIn = _mm_movelh_ps (downFirst[last], down);
        const auto upPair =
            _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (next != nullptr ? next : at8xUp));
        const auto x16 = halves (_mm_movelh_ps (upPair, upPair), downIn);
        const auto v16 = next != nullptr ? widePackedCascade16x<true> (x16) : widePackedCascade16x<false> (x16);

        upLatest[stageFrom8x] = upAhead;
        upAhead = WideVectorMath::lowHalf (v16);
        const auto down16V = WideVectorMath::highHalf (v16);
        const auto down16 =
            _mm_mul_ps (_mm_add_ps (_mm_movehl_ps (delays[stageFrom8x], delays[stageFrom8x]), down16V), half);
        delays[stageFrom8x] = down16V;
        _mm_storel_pi (reinterpret_cast<__m64*> (at8xDown + 2 * m), down16);
    }
}
