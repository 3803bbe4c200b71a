// The shape of the saturation stage's block loop (shapeWith, one chunk of at most chunkSamples host
// samples at a time):
//
//   one host sample  up to 8x (PolyphaseOversampler::Pass::upTo8x, for the whole chunk first), up from 8x
//                    to 32x in 16 steps, the level follower on its 32 oversampled samples (magnitude of
//                    the larger channel, one follower step in double precision each, floored), the curve
//                    in two tiles of 16 (divided by the level, times the drive ramp, the curve, times
//                    output ramp x level x type gain), down from 32x to 8x in 16 steps, and down from 8x
//                    (Pass::downFrom8x, for the whole chunk last).
//   interleaving     per loop turn host sample n goes up from 8x, n - 1 through the follower, n - 2
//                    through the curve and n - 3 down to 8x (shapeWith's main loop): independent
//                    chains that the processor overlaps. While both directions run, mono packs the last
//                    stages of both into one vector, and so does the AVX2 build's stereo on eight lanes;
//                    mono's curve tiles then go between those steps.
//   buffers          upAt8x: the chunk at 8x on the way up; oversampledLeft/Right: the chunk at 32x,
//                    shaped in place; levelBuffer: the level of each 32x sample; downAt8x: the chunk at
//                    8x on the way down. The host buffer is read first and overwritten last.
//   builds           shapeBaseline (SSE2) and shapeAvx2 (AVX2 without FMA, the curve on eight lanes, the
//                    follower's choices by blends) compile the same loop; everything inlines into them, so
//                    that they round alike.

#include "MultiSaturation.h"

#include "KernelPath.h"
#include "SaturationCurves.h"
#include "VectorMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if ! defined(__SSE2__) && ! defined(_M_X64)
#error "The saturation kernel is written for SSE2"
#endif

namespace
{
struct KernelConstants
{
    __m128 one = VectorMath::splat (1.0f);
    __m128i magnitudeBits = VectorMath::splat (0x7fffffffu);
    __m128 levelFloor = VectorMath::splat (static_cast<float> (1.0e-7));
};

const KernelConstants kernelConstants{};

/** True when no sample has an all-ones exponent (NaN or infinity). right may be null. */
bool allFinite (const float* left, const float* right, int numSamples) noexcept
{
    for (const auto* samples : { left, right })
    {
        if (samples == nullptr)
            continue;

        std::uint32_t exponentOverflow = 0;

        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            exponentOverflow |= (bits & 0x7f800000u) + 0x00800000u;
        }

        if ((exponentOverflow & 0x80000000u) != 0)
            return false;
    }

    return true;
}

/** True when every sample is +0 (not -0). right may be null. */
bool allPlusZero (const float* left, const float* right, int numSamples) noexcept
{
    std::uint32_t any = 0;

    for (const auto* samples : { left, right })
    {
        if (samples == nullptr)
            continue;

        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            any |= bits;
        }
    }

    return any == 0;
}
}   // namespace

MultiSaturation::MultiSaturation() : wideKernels (KernelPath::avx2ByDefault()) {}

bool MultiSaturation::useAvx2Kernels (bool wanted) noexcept
{
    wideKernels = wanted && KernelPath::avx2Available();
    return wideKernels;
}

void MultiSaturation::addOversamplingStages (juce::dsp::Oversampling<float>& target)
{
    // The single-argument constructor leaves a pass-through stage behind.
    target.clearOversamplingStages();
    target.setUsingIntegerLatency (false);

    for (int n = 0; n < PolyphaseOversampler::numStages; ++n)
        target.addOversamplingStage (
            juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, PolyphaseOversampler::transitionWidthUp (n),
            PolyphaseOversampler::stopbandDbUp (n), PolyphaseOversampler::transitionWidthDown (n),
            PolyphaseOversampler::stopbandDbDown (n));
}

float MultiSaturation::gainForAmount (float amountValue, float dbPerUnit) noexcept
{
    const auto decibels = amountValue * dbPerUnit;
    return static_cast<float> (std::pow (10.0, static_cast<double> (decibels) / 20.0));
}

void MultiSaturation::setAmount (float newAmount) noexcept { amount.store (newAmount); }

void MultiSaturation::setDistortionType (int type)
{
    const auto& row = SaturationType::forValue (type);
    shaper = SaturationCurves::visit (row.curve, [] (auto c) { return &decltype (c)::value; });
    curve = row.curve;
    compensationDbPerUnit = row.compensationDbPerUnit;
    typeGain = row.typeGain;
}

void MultiSaturation::applyParameterChanges() noexcept
{
    const auto newAmount = amount.load();
    const auto amountChanged = ! (newAmount == appliedAmount);

    // setTargetValue ignores an unchanged target, so a ramp in progress carries on.
    if (amountChanged)
        driveGain.setTargetValue (gainForAmount (newAmount, 12.0f));

    if (amountChanged || ! (compensationDbPerUnit == appliedCompensation))
        outputGain.setTargetValue (gainForAmount (newAmount, compensationDbPerUnit));

    appliedAmount = newAmount;
    appliedCompensation = compensationDbPerUnit;
}

void MultiSaturation::prepare (double sampleRate)
{
    levelDetector.prepare (sampleRate);
    oversampler.reset();

    // Targets set since the last block are taken over first, so that the resets below settle on them.
    applyParameterChanges();
    outputGain.reset (sampleRate, 0.1);
    driveGain.reset (sampleRate, 0.04);
}

void MultiSaturation::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    // The oversampler has two channels; channels beyond them are left as they are.
    const auto numChannels = std::min (buffer.getNumChannels(), 2);

    if (numSamples <= 0 || numChannels <= 0)
        return;

    applyParameterChanges();

    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels == 2 ? buffer.getWritePointer (1) : nullptr;

    // Slices end where the previous chain's oversampler blocks ended, since its filters round their tiny
    // states to zero there; between those ends the work goes in chunks that fit the small buffers.
    for (int start = 0; start < numSamples; start += maxSliceSamples)
    {
        const auto length = std::min (maxSliceSamples, numSamples - start);
        const auto inputFinite = allFinite (left + start, right != nullptr ? right + start : nullptr, length);
        const auto envelopeBefore = levelDetector.envelope;

        for (int chunk = start; chunk < start + length; chunk += chunkSamples)
            processChunk (left + chunk, right != nullptr ? right + chunk : nullptr,
                          std::min (chunkSamples, start + length - chunk));

        oversampler.endBlock();

        if (! inputFinite || ! std::isfinite (levelDetector.envelope) ||
            ! allFinite (left + start, right != nullptr ? right + start : nullptr, length))
            recoverFromNonFinite (envelopeBefore);
    }
}

void MultiSaturation::processChunk (float* left, float* right, int numSamples) noexcept
{
    const auto stereo = right != nullptr;
    const auto numOversampled = numSamples * oversamplingFactor;
    auto* upLeft = oversampledLeft.data();
    auto* upRight = stereo ? oversampledRight.data() : nullptr;

    // +0 in and +0 states give +0 out of the up filters and leave their states as they are.
    const auto silentInput = allPlusZero (left, right, numSamples) && oversampler.upIsClear();

    if (silentInput && curveKeepsZero() && oversampler.downIsClear() && gainsAreFinite() &&
        std::isfinite (static_cast<float> (levelDetector.envelope)))
    {
        // The curve maps the normalised +0 to +0 and the gains behind it to +0 again, the down filters
        // then give +0 and stay at +0 too: the output is the +0 input. Only the follower and the ramps
        // move on.
        advanceOverSilence (numOversampled);
        return;
    }

    if (silentInput && levelsAtFloor() && gainsAreSettled())
    {
        // Every oversampled sample into the down filters is then one constant: only they move, until
        // they reach their fixed point.
        oversampler.processDownConstant (steadyCurveOutput(), stereo, numSamples, left, right);
        advanceOverSilence (numOversampled);
        return;
    }

    if (silentInput)
    {
        std::fill (upLeft, upLeft + numOversampled, 0.0f);

        if (stereo)
            std::fill (upRight, upRight + numOversampled, 0.0f);
    }

    shape (left, right, numSamples, silentInput);
}

bool MultiSaturation::curveKeepsZero() const noexcept
{
    return curve == Curve::clean || curve == Curve::hard || curve == Curve::soft;
}

bool MultiSaturation::gainsAreFinite() const noexcept
{
    return std::isfinite (driveGain.getCurrentValue()) && std::isfinite (driveGain.getTargetValue()) &&
           std::isfinite (outputGain.getCurrentValue()) && std::isfinite (outputGain.getTargetValue()) &&
           std::isfinite (typeGain);
}

bool MultiSaturation::levelsAtFloor() const noexcept
{
    // Over +0 the envelope only falls, and the level is the floor once the envelope rounds to it or below.
    const auto envelope = levelDetector.envelope;
    return envelope >= 0.0 && static_cast<float> (envelope) <= _mm_cvtss_f32 (kernelConstants.levelFloor);
}

bool MultiSaturation::gainsAreSettled() const noexcept
{
    return gainsAreFinite() && ! driveGain.isSmoothing() && ! outputGain.isSmoothing();
}

float MultiSaturation::steadyCurveOutput() const noexcept
{
    // shapeWith's operations for a +0 sample at the level floor with settled gains.
    const auto& c = VectorMath::hidden (kernelConstants);
    const auto level = c.levelFloor;
    const auto x =
        _mm_mul_ps (_mm_mul_ps (_mm_div_ps (c.one, level), _mm_setzero_ps()), _mm_set1_ps (driveGain.getTargetValue()));
    const auto gain =
        _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (outputGain.getTargetValue()), level), _mm_set1_ps (typeGain));

    return SaturationCurves::visit (curve,
                                    [&] (auto curveTag)
                                    {
                                        __m128 tile[4] = { x, x, x, x };
                                        decltype (curveTag)::template apply<4> (tile);
                                        return _mm_cvtss_f32 (_mm_mul_ps (tile[0], gain));
                                    });
}

void MultiSaturation::advanceOverSilence (int numOversampled) noexcept
{
    // For a magnitude of +0 and an envelope of at least +0 the follower step (e - 0) * release + 0 is
    // e * release, bit for bit; from +0 on it stays there.
    auto envelope = levelDetector.envelope;

    for (int i = 0; i < numOversampled && envelope != 0.0; ++i)
        envelope = envelope * levelDetector.releaseCoefficient;

    levelDetector.envelope = envelope;

    for (auto* ramp : { &driveGain, &outputGain })
        for (int i = 0; i < numOversampled && ramp->isSmoothing(); ++i)
            ramp->getNextValue();
}

void MultiSaturation::recoverFromNonFinite (double envelopeBefore) noexcept
{
    // A NaN or infinity stays in the filter states and the envelope for ever: start them again, from
    // the level the follower had before this slice.
    oversampler.reset();

    if (! std::isfinite (levelDetector.envelope))
        levelDetector.envelope = std::isfinite (envelopeBefore) ? envelopeBefore : 0.0;
}

void MultiSaturation::shape (float* left, float* right, int numSamples, bool upSilent) noexcept
{
    const auto ramping = driveGain.isSmoothing() || outputGain.isSmoothing();

    const auto run = [&] (auto curveTag)
    {
        using CurveType = decltype (curveTag);

        if (wideKernels)
        {
            if (right != nullptr)
                shapeAvx2<CurveType, true> (left, right, numSamples, upSilent, ramping);
            else
                shapeAvx2<CurveType, false> (left, right, numSamples, upSilent, ramping);
        }
        else
        {
            if (right != nullptr)
                shapeBaseline<CurveType, true> (left, right, numSamples, upSilent, ramping);
            else
                shapeBaseline<CurveType, false> (left, right, numSamples, upSilent, ramping);
        }
    };

    SaturationCurves::visit (curve, run);
}

template <typename CurveType, bool stereo>
void MultiSaturation::shapeBaseline (float* left, float* right, int numSamples, bool upSilent, bool ramping) noexcept
{
    shapeWith<CurveType, stereo, false> (left, right, numSamples, upSilent, ramping);
}

// The same code compiled for AVX2 (shorter instruction forms, no FMA), with the curve on eight lanes.
template <typename CurveType, bool stereo>
TARVO_AVX2 void MultiSaturation::shapeAvx2 (float* left, float* right, int numSamples, bool upSilent,
                                            bool ramping) noexcept
{
    shapeWith<CurveType, stereo, true> (left, right, numSamples, upSilent, ramping);
}

namespace
{
/** One channel of shapeWith's curve tile (16 samples) on eight lanes, lane by lane the same operations. */
template <typename CurveType>
inline TARVO_AVX2 void curveTileWide (float* samples, const float* reciprocals, const float* drive,
                                      const float* gains) noexcept
{
    constexpr size_t vectors = 2;
    __m256 x[vectors];

    for (size_t j = 0; j < vectors; ++j)
        x[j] = _mm256_mul_ps (_mm256_mul_ps (_mm256_load_ps (reciprocals + 8 * j), _mm256_loadu_ps (samples + 8 * j)),
                              _mm256_loadu_ps (drive + 8 * j));

    CurveType::template applyWide<vectors> (x);

    for (size_t j = 0; j < vectors; ++j)
        _mm256_storeu_ps (samples + 8 * j, _mm256_mul_ps (x[j], _mm256_load_ps (gains + 8 * j)));
}

/** levelGains on eight lanes, lane by lane the same operations, for curveTileWide: its 32-byte loads then
    find each value in one store, which the processor forwards, rather than in two. */
inline TARVO_AVX2 void levelGainsWide (const float* levels, const float* output, __m128 type, float* reciprocals,
                                       float* gains) noexcept
{
    const auto one = WideVectorMath::splat (1.0f);
    const auto typeGain = _mm256_broadcastss_ps (type);

    for (int j = 0; j < 2; ++j)
    {
        const auto level = _mm256_loadu_ps (levels + 8 * j);
        _mm256_store_ps (reciprocals + 8 * j, _mm256_div_ps (one, level));
        _mm256_store_ps (gains + 8 * j,
                         _mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (output + 8 * j), level), typeGain));
    }
}

/** LevelDetector's coefficients on the low lanes, as followStep takes them. */
struct FollowerCoefficients
{
    __m128d release, attack, attackXorRelease;
};

/** The follower step of LevelDetector on the low lanes: the coefficient picked with a mask, release ^
    (mask & (attack ^ release)), two operations on the serial path like and/andnot/or but one fewer. */
TARVO_VECTOR_INLINE __m128d followStep (__m128d env, __m128d m, const FollowerCoefficients& k) noexcept
{
    const auto coefficient = _mm_xor_pd (_mm_and_pd (_mm_cmplt_sd (env, m), k.attackXorRelease), k.release);
    return _mm_add_sd (_mm_mul_sd (_mm_sub_sd (env, m), coefficient), m);
}

/** followStep with the coefficient picked by a blend. */
TARVO_AVX2_INLINE __m128d followStepWide (__m128d env, __m128d m, const FollowerCoefficients& k) noexcept
{
    const auto coefficient = _mm_blendv_pd (k.release, k.attack, _mm_cmplt_sd (env, m));
    return _mm_add_sd (_mm_mul_sd (_mm_sub_sd (env, m), coefficient), m);
}

/** followLevel in the AVX2 build: the same operations on every value, with fewer instructions around them
    (the coefficient and the NaN choice by blend, the conversions four values at a time). */
template <bool stereo>
inline TARVO_AVX2 void followLevelWide (__m128d& envelope, const FollowerCoefficients& k, const float* left,
                                        const float* right, float* levels, int i, __m128 absMask,
                                        const KernelConstants& c) noexcept
{
    auto magnitude = _mm_and_ps (_mm_loadu_ps (left + i), absMask);

    if constexpr (stereo)
    {
        const auto magnitudeRight = _mm_and_ps (_mm_loadu_ps (right + i), absMask);
        const auto rightNan = _mm_cmpunord_ps (magnitudeRight, magnitudeRight);
        magnitude = _mm_blendv_ps (_mm_max_ps (magnitude, magnitudeRight), magnitude, rightNan);
    }

    const auto m = _mm256_cvtps_pd (magnitude);
    const auto m0 = _mm256_castpd256_pd128 (m), m2 = _mm256_extractf128_pd (m, 1);
    const auto e0 = envelope = followStepWide (envelope, m0, k);
    const auto e1 = envelope = followStepWide (envelope, _mm_unpackhi_pd (m0, m0), k);
    const auto e2 = envelope = followStepWide (envelope, m2, k);
    const auto e3 = envelope = followStepWide (envelope, _mm_unpackhi_pd (m2, m2), k);

    const auto e =
        _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_unpacklo_pd (e0, e1)), _mm_unpacklo_pd (e2, e3), 1);
    _mm_storeu_ps (levels + i, _mm_max_ps (_mm256_cvtpd_ps (e), c.levelFloor));
}

/** Oversampled samples i .. i + 3: the magnitude (of the larger channel), four follower steps, the levels. */
template <bool stereo>
TARVO_VECTOR_INLINE void followLevel (__m128d& envelope, const FollowerCoefficients& k, const float* left,
                                      const float* right, float* levels, int i, __m128 absMask,
                                      const KernelConstants& c) noexcept
{
    auto magnitude = _mm_and_ps (_mm_loadu_ps (left + i), absMask);

    if constexpr (stereo)
    {
        const auto magnitudeRight = _mm_and_ps (_mm_loadu_ps (right + i), absMask);
        // maxps returns its second operand when either is NaN; a NaN right side yields the left one.
        const auto larger = _mm_max_ps (magnitude, magnitudeRight);
        const auto rightNan = _mm_cmpunord_ps (magnitudeRight, magnitudeRight);
        magnitude = _mm_or_ps (_mm_and_ps (rightNan, magnitude), _mm_andnot_ps (rightNan, larger));
    }

    const auto m0 = _mm_cvtps_pd (magnitude);
    const auto m2 = _mm_cvtps_pd (_mm_movehl_ps (magnitude, magnitude));
    const auto e0 = envelope = followStep (envelope, m0, k);
    const auto e1 = envelope = followStep (envelope, _mm_unpackhi_pd (m0, m0), k);
    const auto e2 = envelope = followStep (envelope, m2, k);
    const auto e3 = envelope = followStep (envelope, _mm_unpackhi_pd (m2, m2), k);

    // Rounding commutes with max, so the floor is applied after the rounding to float; maxps returns
    // it for a NaN envelope as maxpd would.
    const auto level = _mm_movelh_ps (_mm_cvtpd_ps (_mm_unpacklo_pd (e0, e1)), _mm_cvtpd_ps (_mm_unpacklo_pd (e2, e3)));
    _mm_storeu_ps (levels + i, _mm_max_ps (level, c.levelFloor));
}

/** The next 4 n steps of one ramp, in order (named, because the order of a call's arguments is not). */
template <typename Ramp, size_t n>
TARVO_VECTOR_INLINE void rampSteps (Ramp& ramp, __m128 (&gains)[n]) noexcept
{
    for (size_t j = 0; j < n; ++j)
    {
        const auto g0 = ramp.getNextValue();
        const auto g1 = ramp.getNextValue();
        const auto g2 = ramp.getNextValue();
        const auto g3 = ramp.getNextValue();
        gains[j] = _mm_setr_ps (g0, g1, g2, g3);
    }
}

/** With the ramps moving, the drive and output gains of a tile's samples, one ramp step each. */
template <typename Ramp, size_t n>
TARVO_VECTOR_INLINE void rampGains (Ramp& driveGain, Ramp& outputGain, __m128 (&drive)[n], __m128 (&output)[n]) noexcept
{
    rampSteps (driveGain, drive);
    rampSteps (outputGain, output);
}

/** A tile's reciprocals of the levels (to divide by) and the gains that restore the levels after the
    curve, (output gain x level) x type gain. */
template <bool wide, size_t n>
TARVO_VECTOR_INLINE void levelGains (const float* levels, const __m128 (&output)[n], __m128 type,
                                     const KernelConstants& c, float* reciprocals, float* gains) noexcept
{
    if constexpr (wide)
    {
        static_assert (n == 4, "levelGainsWide takes a tile of 16 samples");
        levelGainsWide (levels, reinterpret_cast<const float*> (output), type, reciprocals, gains);
        return;
    }

    for (size_t j = 0; j < n; ++j)
    {
        const auto level = _mm_loadu_ps (levels + 4 * static_cast<int> (j));
        _mm_store_ps (reciprocals + 4 * j, _mm_div_ps (c.one, level));
        _mm_store_ps (gains + 4 * j, _mm_mul_ps (_mm_mul_ps (output[j], level), type));
    }
}

/** One channel's tile in place: divided by its level and driven, through the curve, times the gains. */
template <typename CurveType, bool wide, size_t n>
TARVO_VECTOR_INLINE void driveIntoCurve (float* samples, const float* reciprocals, const __m128 (&drive)[n],
                                         const float* gains) noexcept
{
    if constexpr (wide)
    {
        static_assert (sizeof (drive) == sizeof (float) * 16, "curveTileWide takes a tile of 16 samples");
        curveTileWide<CurveType> (samples, reciprocals, reinterpret_cast<const float*> (drive), gains);
    }
    else
    {
        __m128 x[n];

        for (size_t j = 0; j < n; ++j)
        {
            const auto sample = _mm_loadu_ps (samples + 4 * j);
            x[j] = _mm_mul_ps (_mm_mul_ps (_mm_load_ps (reciprocals + 4 * j), sample), drive[j]);
        }

        CurveType::template apply<n> (x);

        for (size_t j = 0; j < n; ++j)
            _mm_storeu_ps (samples + 4 * j, _mm_mul_ps (x[j], _mm_load_ps (gains + 4 * j)));
    }
}

/** A tile of both channels through the curve, in place, from start; while the ramps move, drive and
    output take one ramp step per sample. */
template <typename CurveType, bool stereo, bool wide, typename Ramp, size_t n>
TARVO_VECTOR_INLINE void curveTile (float* left, float* right, const float* levels, int start, bool ramping,
                                    Ramp& driveGain, Ramp& outputGain, __m128 (&drive)[n], __m128 (&output)[n],
                                    __m128 type, const KernelConstants& c) noexcept
{
    if (ramping)
        rampGains (driveGain, outputGain, drive, output);

    // Gains and reciprocals wait in memory while one channel at a time goes through the curve, so that
    // the curve has the registers to itself.
    alignas (32) float gains[4 * n], reciprocals[4 * n];
    levelGains<wide> (levels + start, output, type, c, reciprocals, gains);

    // Each channel on its own: neighbouring samples of one channel mostly share a range of the curve.
    driveIntoCurve<CurveType, wide> (left + start, reciprocals, drive, gains);

    if constexpr (stereo)
        driveIntoCurve<CurveType, wide> (right + start, reciprocals, drive, gains);
}

/** Whether the builds that pack (mono, and the AVX2 build's stereo) share vectors between the last stages
    of both directions in this turn: only while both run. Mono fills the right channel's lanes with the
    down side, the AVX2 build's stereo the upper four of eight lanes. Begins or ends the packing where it
    changes; at8xUp is the up side's host sample at 8x. */
template <bool stereo, bool wide>
TARVO_VECTOR_INLINE bool switchPacking (PolyphaseOversampler::Pass<stereo>& pass, bool& packed, bool bothDirections,
                                        const float* at8xUp) noexcept
{
    if constexpr (! stereo)
    {
        if (bothDirections && ! packed)
            pass.beginPacked (at8xUp);
        else if (! bothDirections && packed)
            pass.endPacked();
    }
    else if constexpr (wide)
    {
        if (bothDirections && ! packed)
            pass.beginWidePacked (at8xUp);
        else if (! bothDirections && packed)
            pass.endWidePacked();
    }
    else
    {
        return false;
    }

    packed = bothDirections;
    return packed;
}

/** Step j of a packed turn: the up side's two 32x samples out and the down side's two in. */
template <bool stereo, bool wide, int j>
TARVO_VECTOR_INLINE void packedStep32x (PolyphaseOversampler::Pass<stereo>& pass, const float* at8xUp,
                                        const float* nextAt8xUp, float* outLeft, float* outRight, const float* inLeft,
                                        const float* inRight, float* at8xDown) noexcept
{
    if constexpr (! stereo)
        pass.template packedStep32x<j> (at8xUp, nextAt8xUp, outLeft, inLeft, at8xDown);
    else if constexpr (wide)
        pass.template widePackedStep32x<j> (at8xUp, nextAt8xUp, outLeft, outRight, inLeft, inRight, at8xDown);
}

/** A turn's steps between 8x and 32x, step (j) for j = 0 .. steps - 1, with follow (offset) after every
    odd step: the follower on the next four 32x samples, at offset 4 (j / 2) in its host sample. */
template <int steps, typename Step, typename Follow>
TARVO_VECTOR_INLINE void stepsBesideFollower (Step&& step, Follow&& follow) noexcept
{
    unrolled<steps> (
        [&] (auto index) TARVO_ALWAYS_INLINE
        {
            constexpr int j = decltype (index)::value;
            step (index);

            if constexpr (j % 2 == 1)
                follow (4 * (j / 2));
        });
}
}   // namespace

/*  One chunk of host samples (at most chunkSamples) through the whole chain: up, level, curve, down.

    Level, per oversampled sample: magnitude, one follower step in double precision, the level. Curve:
    the reciprocal of the level times the sample, one drive ramp step, the curve, one output ramp step,
    (output gain x level) x type gain times the curve value. The values and their order are those of
    the previous chain's separate passes over a whole block; only the order between independent chains
    differs.

    The up and down filters and the follower are serial recurrences of a few dependent operations per
    sample, the curves are long but independent per sample: the main loop keeps one host sample of
    each in flight, so that the processor always has work at hand while a recurrence waits. With
    upSilent the input is +0 and the up filters are at rest: the oversampled buffers already hold +0. */
template <typename CurveType, bool stereo, bool wide>
TARVO_VECTOR_INLINE void MultiSaturation::shapeWith (float* hostLeft, float* hostRight, int numHostSamples,
                                                     bool upSilent, bool ramping) noexcept
{
    constexpr size_t tileVectors = 4;   // vectors per channel and tile
    constexpr int tileSize = 4 * static_cast<int> (tileVectors);

    const auto release = _mm_set_sd (levelDetector.releaseCoefficient);
    const auto attack = _mm_set_sd (levelDetector.attackCoefficient);
    const FollowerCoefficients follower{ release, attack, _mm_xor_pd (attack, release) };

    auto envelope = _mm_set_sd (levelDetector.envelope);
    auto* levels = levelBuffer.data();
    auto* left = oversampledLeft.data();
    auto* right = stereo ? oversampledRight.data() : nullptr;

    const auto& c = VectorMath::hidden (kernelConstants);
    const auto absMask = _mm_castsi128_ps (c.magnitudeBits);
    const auto type = _mm_set1_ps (typeGain);
    __m128 drive[tileVectors], output[tileVectors];

    for (size_t j = 0; j < tileVectors; ++j)
    {
        drive[j] = _mm_set1_ps (driveGain.getTargetValue());
        output[j] = _mm_set1_ps (outputGain.getTargetValue());
    }

    const auto levelQuad = [&] (int i) TARVO_ALWAYS_INLINE
    {
        if constexpr (wide)
            followLevelWide<stereo> (envelope, follower, left, right, levels, i, absMask, c);
        else
            followLevel<stereo> (envelope, follower, left, right, levels, i, absMask, c);
    };

    // The first up stages run over the whole chunk first. Then each turn of the main loop takes host
    // sample up through the last up stages, up - 1 through the follower, up - 2 through the curve and
    // up - 3 through the last down stages: independent chains that the processor overlaps, each in its
    // own order. The first down stages run over the whole chunk last.
    using Pass = PolyphaseOversampler::Pass<stereo>;
    Pass pass (oversampler);
    constexpr int factor = oversamplingFactor;
    constexpr int at8x = Pass::floatsAt8x;
    static_assert (Pass::stepsAt32x * 2 == factor && factor % tileSize == 0);
    auto* up8x = upAt8x.data();
    auto* down8x = downAt8x.data();

    if (! upSilent)
        for (int i = 0; i < numHostSamples; ++i)
            pass.upTo8x (hostLeft, hostRight, i, up8x);

    auto packed = false;

    for (int up = 0; up < numHostSamples + 3; ++up)
    {
        const auto level = up - 1, shaped = up - 2, down = up - 3;   // host samples
        const auto doUp = up < numHostSamples && ! upSilent;
        const auto doLevel = level >= 0 && level < numHostSamples;
        const auto doCurve = shaped >= 0 && shaped < numHostSamples;
        const auto doDown = down >= 0;

        const auto shapeTile = [&] (int t) TARVO_ALWAYS_INLINE
        {
            curveTile<CurveType, stereo, wide> (left, right, levels, factor * shaped + tileSize * t, ramping, driveGain,
                                                outputGain, drive, output, type, c);
        };

        // In a packed turn mono's curve (one channel) goes between the steps, where the filters' serial
        // recurrences leave the processor room; stereo's is too long for that.
        // curveDone is set inside the packed branch rather than derived from its condition afterwards: that
        // form changed GCC's stereo code and warnings, for the same work.
        constexpr auto curveBetweenSteps = ! stereo;
        auto curveDone = false;

        if (switchPacking<stereo, wide> (pass, packed, doUp && doDown, up8x + at8x * up))
        {
            const auto* next = up + 1 < numHostSamples ? up8x + at8x * (up + 1) : nullptr;
            stepsBesideFollower<Pass::stepsAt32x> (
                [&] (auto j) TARVO_ALWAYS_INLINE
                {
                    packedStep32x<stereo, wide, j> (pass, up8x + at8x * up, next, left + factor * up,
                                                    stereo ? right + factor * up : nullptr, left + factor * down,
                                                    stereo ? right + factor * down : nullptr, down8x + at8x * down);

                    // doCurve holds in every packed turn: shaped (like level) lies between down and up.
                    constexpr int step = decltype (j)::value, tileSteps = Pass::stepsAt32x / (factor / tileSize);

                    if constexpr (curveBetweenSteps && step % tileSteps == tileSteps - 1)
                        shapeTile (step / tileSteps);
                },
                // doLevel holds too.
                [&] (int offset) TARVO_ALWAYS_INLINE { levelQuad (factor * level + offset); });
            curveDone = curveBetweenSteps;
        }
        else
        {
            stepsBesideFollower<Pass::stepsAt32x> (
                [&] (auto j) TARVO_ALWAYS_INLINE
                {
                    if (doUp)
                        pass.template upStep32x<j> (up8x + at8x * up, left + factor * up,
                                                    stereo ? right + factor * up : nullptr);

                    if (doDown)
                        pass.template downStep32x<j> (left + factor * down, stereo ? right + factor * down : nullptr,
                                                      down8x + at8x * down);
                },
                [&] (int offset) TARVO_ALWAYS_INLINE
                {
                    if (doLevel)
                        levelQuad (factor * level + offset);
                });
        }

        // The curve's code is long: one copy of it after the steps, not one per step, keeps the loop small.
        if (doCurve && ! curveDone)
            for (int t = 0; t < factor / tileSize; ++t)
                shapeTile (t);
    }

    switchPacking<stereo, wide> (pass, packed, false, nullptr);   // ends a packing still running

    for (int i = 0; i < numHostSamples; ++i)
        pass.downFrom8x (down8x, hostLeft, hostRight, i);

    levelDetector.envelope = _mm_cvtsd_f64 (envelope);
}
