#pragma once

#include <emmintrin.h>

#include <array>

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

private:
    // Per section: coefficient vector (direct lanes, delayed lanes), its state and whether the delayed
    // lanes take part.
    alignas (16) __m128 upCoefficients[upSections];
    alignas (16) __m128 upStates[upSections];
    alignas (16) __m128 downCoefficients[downSections];
    alignas (16) __m128 downStates[downSections];
    alignas (16) __m128 downDelays[numStages];   // the delayed branch's last output, lanes 2 and 3
};
