#include "dsp/JuceChainSaturation.h"

#include "SaturationCurves.h"
#include "VectorMath.h"
#include "dsp/PreviousCurves.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if ! defined(__SSE2__) && ! defined(_M_X64)
#error "The saturation kernel is written for SSE2"
#endif

namespace tarvo::test
{
namespace
{
struct KernelConstants
{
    __m128 one = VectorMath::splat (1.0f);
    __m128i magnitudeBits = VectorMath::splat (0x7fffffffu);
    __m128 levelFloor = VectorMath::splat (static_cast<float> (1.0e-7));
};

const KernelConstants kernelConstants{};

/** SaturationCurves::visit with the curves as they were: the oracle runs the previous curves' bits. */
template <typename Visitor>
void visitPrevious (SaturationCurve curve, Visitor&& visitor)
{
    namespace Previous = PreviousCurves;

    switch (curve)
    {
        case SaturationCurve::tube:
            return visitor (Previous::Tube{});
        case SaturationCurve::tube2:
            return visitor (Previous::Tube2{});
        case SaturationCurve::hard:
            return visitor (Previous::Hard{});
        case SaturationCurve::soft:
            return visitor (Previous::Soft{});
        case SaturationCurve::sinner:
            return visitor (Previous::Sinner{});
        case SaturationCurve::sinner2:
            return visitor (Previous::Sinner2{});
        case SaturationCurve::clean:
        default:
            return visitor (Previous::Clean{});
    }
}

/** True when no sample has an all-ones exponent (NaN or infinity). */
bool allFinite (const juce::dsp::AudioBlock<float>& block) noexcept
{
    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        const auto* samples = block.getChannelPointer (channel);
        std::uint32_t exponentOverflow = 0;

        for (size_t i = 0; i < block.getNumSamples(); ++i)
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
}   // namespace

JuceChainSaturation::JuceChainSaturation() : oversampling (2)
{
    addOversamplingStages (oversampling);
    oversampling.initProcessing (static_cast<size_t> (oversamplerBlockLimit));
}

void JuceChainSaturation::addOversamplingStages (juce::dsp::Oversampling<float>& target)
{
    using Filter = juce::dsp::Oversampling<float>::FilterType;

    // The single-argument constructor leaves a pass-through stage behind.
    target.clearOversamplingStages();
    target.setUsingIntegerLatency (false);

    // juce::dsp::Oversampling's own maximum-quality half-band IIR parameters, stage by stage.
    for (size_t n = 0; n < 5; ++n)
    {
        const auto twUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const auto twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        const auto gaindBStartUp = -90.0f;
        const auto gaindBStartDown = -75.0f;
        const auto gaindBFactorUp = 10.0f;
        const auto gaindBFactorDown = 10.0f;

        target.addOversamplingStage (Filter::filterHalfBandPolyphaseIIR, twUp,
                                     gaindBStartUp + gaindBFactorUp * (float) n, twDown,
                                     gaindBStartDown + gaindBFactorDown * (float) n);
    }
}

float JuceChainSaturation::gainForAmount (float amountValue, float dbPerUnit) noexcept
{
    const auto decibels = amountValue * dbPerUnit;
    return static_cast<float> (std::pow (10.0, static_cast<double> (decibels) / 20.0));
}

void JuceChainSaturation::setAmount (float newAmount) noexcept { amount.store (newAmount); }

void JuceChainSaturation::setDistortionType (int type)
{
    const auto& row = SaturationType::forValue (type);
    shaper = SaturationCurves::visit (row.curve, [] (auto c) { return &decltype (c)::value; });
    curve = row.curve;
    compensationDbPerUnit = row.compensationDbPerUnit;
    typeGain = row.typeGain;
}

void JuceChainSaturation::applyParameterChanges() noexcept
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

void JuceChainSaturation::prepare (double sampleRate)
{
    levelDetector.prepare (sampleRate);
    oversampling.reset();

    // Targets set since the last block are taken over first, so that the resets below settle on them.
    applyParameterChanges();
    outputGain.reset (sampleRate, 0.1);
    driveGain.reset (sampleRate, 0.04);
}

void JuceChainSaturation::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    // The oversampler has two channels; channels beyond them are left as they are.
    const auto numChannels = std::min (buffer.getNumChannels(), 2);

    if (numSamples <= 0 || numChannels <= 0)
        return;

    applyParameterChanges();

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), static_cast<size_t> (numChannels),
                                        static_cast<size_t> (numSamples));

    // Every piece of state carries over from slice to slice, so slicing leaves the result unchanged.
    for (int start = 0; start < numSamples; start += maxSliceSamples)
    {
        const auto length = std::min (maxSliceSamples, numSamples - start);
        auto slice = block.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (length));

        const auto inputFinite = allFinite (slice);
        const auto envelopeBefore = levelDetector.envelope;

        auto up = oversampling.processSamplesUp (slice);
        shape (up.getChannelPointer (0), numChannels == 2 ? up.getChannelPointer (1) : nullptr,
               static_cast<int> (up.getNumSamples()));
        oversampling.processSamplesDown (slice);

        if (! inputFinite || ! std::isfinite (levelDetector.envelope) || ! allFinite (slice))
            recoverFromNonFinite (envelopeBefore);
    }
}

void JuceChainSaturation::recoverFromNonFinite (double envelopeBefore) noexcept
{
    // A NaN or infinity stays in the filter states and the envelope for ever: start them again, from
    // the level the follower had before this slice.
    oversampling.reset();

    if (! std::isfinite (levelDetector.envelope))
        levelDetector.envelope = std::isfinite (envelopeBefore) ? envelopeBefore : 0.0;
}

void JuceChainSaturation::shape (float* left, float* right, int numSamples) noexcept
{
    const auto ramping = driveGain.isSmoothing() || outputGain.isSmoothing();

    const auto run = [&] (auto curveTag)
    {
        using CurveType = decltype (curveTag);

        if (right != nullptr)
        {
            if (ramping)
                shapeWith<CurveType, true, true> (left, right, numSamples);
            else
                shapeWith<CurveType, true, false> (left, right, numSamples);
        }
        else
        {
            if (ramping)
                shapeWith<CurveType, false, true> (left, right, numSamples);
            else
                shapeWith<CurveType, false, false> (left, right, numSamples);
        }
    };

    visitPrevious (curve, run);
}

/*  The level, shaping and output passes over the oversampled block.

    Level pass, per oversampled sample: magnitude, one follower step in double precision, the level.
    Shaping and output passes: the reciprocal of the level times the sample, one drive ramp step, the
    curve, one output ramp step, (output gain x level) x type gain times the curve value.

    The follower is a serial recurrence of a few dependent operations per sample, the curves are long
    but independent per sample. The loop alternates small tiles of the two, the level pass `lag` tiles
    ahead, so that the processor always has curve work at hand while each follower step waits for the
    previous one. The values and their order are those of three separate passes. numSamples is a
    multiple of 32. */
template <typename CurveType, bool stereo, bool ramping>
void JuceChainSaturation::shapeWith (float* left, float* right, int numSamples) noexcept
{
    constexpr size_t tileVectors = 2;   // vectors per channel and tile
    constexpr int tileSize = 4 * static_cast<int> (tileVectors);
    constexpr int lag = 2;
    constexpr size_t curveVectors = stereo ? 2 * tileVectors : tileVectors;

    // The follower step of LevelDetector on the low lanes: the coefficient picked with a mask, release ^
    // (mask & (attack ^ release)), two operations on the serial path like and/andnot/or but one fewer.
    const auto release = _mm_set_sd (levelDetector.releaseCoefficient);
    const auto attackXorRelease = _mm_xor_pd (_mm_set_sd (levelDetector.attackCoefficient), release);
    const auto follow = [&] (__m128d env, __m128d m)
    {
        const auto coefficient = _mm_xor_pd (_mm_and_pd (_mm_cmplt_sd (env, m), attackXorRelease), release);
        return _mm_add_sd (_mm_mul_sd (_mm_sub_sd (env, m), coefficient), m);
    };

    auto envelope = _mm_set_sd (levelDetector.envelope);
    auto* levels = levelBuffer.data();

    const auto& c = VectorMath::hidden (kernelConstants);
    const auto absMask = _mm_castsi128_ps (c.magnitudeBits);
    const auto type = _mm_set1_ps (typeGain);
    __m128 drive[tileVectors], output[tileVectors];

    for (size_t j = 0; j < tileVectors; ++j)
    {
        drive[j] = _mm_set1_ps (driveGain.getTargetValue());
        output[j] = _mm_set1_ps (outputGain.getTargetValue());
    }

    const auto levelTile = [&] (int start) TARVO_ALWAYS_INLINE
    {
        for (int i = start; i < start + tileSize; i += 4)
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
            const auto e0 = envelope = follow (envelope, m0);
            const auto e1 = envelope = follow (envelope, _mm_unpackhi_pd (m0, m0));
            const auto e2 = envelope = follow (envelope, m2);
            const auto e3 = envelope = follow (envelope, _mm_unpackhi_pd (m2, m2));

            // Rounding commutes with max, so the floor is applied after the rounding to float; maxps returns
            // it for a NaN envelope as maxpd would.
            const auto level =
                _mm_movelh_ps (_mm_cvtpd_ps (_mm_unpacklo_pd (e0, e1)), _mm_cvtpd_ps (_mm_unpacklo_pd (e2, e3)));
            _mm_storeu_ps (levels + i, _mm_max_ps (level, c.levelFloor));
        }
    };

    const auto curveTile = [&] (int start) TARVO_ALWAYS_INLINE
    {
        if constexpr (ramping)
        {
            for (size_t j = 0; j < tileVectors; ++j)
            {
                const auto g0 = driveGain.getNextValue();
                const auto g1 = driveGain.getNextValue();
                const auto g2 = driveGain.getNextValue();
                const auto g3 = driveGain.getNextValue();
                drive[j] = _mm_setr_ps (g0, g1, g2, g3);
            }

            for (size_t j = 0; j < tileVectors; ++j)
            {
                const auto o0 = outputGain.getNextValue();
                const auto o1 = outputGain.getNextValue();
                const auto o2 = outputGain.getNextValue();
                const auto o3 = outputGain.getNextValue();
                output[j] = _mm_setr_ps (o0, o1, o2, o3);
            }
        }

        __m128 gain[tileVectors], x[curveVectors];

        for (size_t j = 0; j < tileVectors; ++j)
        {
            const auto i = start + 4 * static_cast<int> (j);
            const auto level = _mm_loadu_ps (levels + i);
            const auto reciprocal = _mm_div_ps (c.one, level);
            gain[j] = _mm_mul_ps (_mm_mul_ps (output[j], level), type);
            x[j] = _mm_mul_ps (_mm_mul_ps (reciprocal, _mm_loadu_ps (left + i)), drive[j]);

            if constexpr (stereo)
                x[tileVectors + j] = _mm_mul_ps (drive[j], _mm_mul_ps (reciprocal, _mm_loadu_ps (right + i)));
        }

        // Each channel on its own: neighbouring samples of one channel mostly share a range of the curve.
        CurveType::template apply<tileVectors> (x);

        if constexpr (stereo)
            CurveType::template apply<tileVectors> (x + tileVectors);

        for (size_t j = 0; j < tileVectors; ++j)
        {
            const auto i = start + 4 * static_cast<int> (j);
            _mm_storeu_ps (left + i, _mm_mul_ps (x[j], gain[j]));

            if constexpr (stereo)
                _mm_storeu_ps (right + i, _mm_mul_ps (gain[j], x[tileVectors + j]));
        }
    };

    const auto numTiles = numSamples / tileSize;

    for (int t = 0; t < numTiles + lag; ++t)
    {
        if (t < numTiles)
            levelTile (t * tileSize);

        if (t >= lag)
            curveTile ((t - lag) * tileSize);
    }

    levelDetector.envelope = _mm_cvtsd_f64 (envelope);
}
}   // namespace tarvo::test
