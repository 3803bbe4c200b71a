/*
 * Follows the level of the oversampled signal, divides the signal by it, drives the result through
 * a curve, then multiplies the level and an output gain back in before going down to the host
 * rate. The setters choose the curve and the ramp targets, prepare() derives the follower's
 * coefficients and puts both ramps on their targets, and process() carries envelope and ramps from
 * block to block. setDistortionType() must run before the first process(), since the curve is
 * empty until then.
 */
#include "dsp/ReferenceSaturation.h"

#include "VectorMath.h"

#include <algorithm>
#include <cmath>

namespace tarvo::test
{
namespace
{
// Decibels to a linear factor: amount 1 at 12 dB per unit gives 10^0.6, about 3.98, and amount 0
// gives 1.
float gain (float amountValue, float dbPerUnit)
{
    return (float) std::pow (10.0, (double) (amountValue * dbPerUnit) / 20.0);
}

float clampUnit (float x)
{
    const float lower = x > -1.0f ? x : -1.0f;   // the larger of x and -1: NaN gives -1
    return lower < 1.0f ? lower : 1.0f;
}

float vectorTanh (float x) { return _mm_cvtss_f32 (VectorMath::tanh (_mm_set1_ps (x))); }
float vectorSin (float x) { return _mm_cvtss_f32 (VectorMath::sin (_mm_set1_ps (x))); }
}   // namespace

// Five stages of 2x make 32x. levelBuffer needs one entry per oversampled sample, and 4096 * 32 =
// 131072 is what limits the block size.
ReferenceSaturation::ReferenceSaturation (Functions functionsToUse)
    : functions (functionsToUse),
      oversampling (2, 5, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false),
      levelBuffer (131072, 0.0f)
{
    oversampling.initProcessing (16384);
}

std::function<float (float)> ReferenceSaturation::curveForType (int type, Functions functionsToUse)
{
    if (functionsToUse == Functions::vector)
    {
        switch (type)
        {
            case 2:
                return [] (float x) { return vectorTanh (x + 0.1f); };
            case 3:
                return [] (float x) { return 0.72f * vectorTanh (x + 0.08f) + 0.28f * clampUnit (x); };
            case 4:
            // These two curves use neither tanh nor sin, so both function sets share them.
            case 5:
                return curveForType (type, Functions::library);
            case 6:
                return [] (float x) { return vectorSin (x + 0.1f); };
            case 7:
                return [] (float x) { return 0.5f * vectorSin (x + (-0.1f)) + 0.5f * vectorTanh (x + 0.1f); };
            default:
                return [] (float x) { return vectorTanh (x); };
        }
    }

    switch (type)
    {
        case 2:
            return [] (float x) { return tanhf (x + 0.1f); };
        case 3:
            return [] (float x) { return 0.72f * tanhf (x + 0.08f) + 0.28f * clampUnit (x); };
        case 4:
            return [] (float x) { return clampUnit (x); };
        case 5:
            // Not monotonic: it peaks near 1.118 at x = sqrt(5) and falls again, so x = 1 and x =
            // 5 both give about 0.833.
            return [] (float x) { return x / (0.2f * (x * x) + 1.0f); };
        case 6:
            return [] (float x) { return sinf (x + 0.1f); };
        case 7:
            return [] (float x) { return 0.5f * sinf (x + (-0.1f)) + 0.5f * tanhf (x + 0.1f); };
        default:
            return [] (float x) { return tanhf (x); };
    }
}

void ReferenceSaturation::setAmount (float newAmount)
{
    amount = newAmount;
    driveGain.setTargetValue (gain (amount, 12.0f));
    outputGain.setTargetValue (gain (amount, compensationDbPerUnit));
}

void ReferenceSaturation::setDistortionType (int type)
{
    shaper = curveForType (type, functions);
    compensationDbPerUnit = type == 4 ? -4.5f : (type == 6 ? -6.0f : -5.0f);
    typeGain = type == 4 ? 1.0f : 1.1220185f;
    // The compensation depends on type and amount, so both setters recompute it and may be called
    // in either order.
    outputGain.setTargetValue (gain (amount, compensationDbPerUnit));
}

void ReferenceSaturation::prepare (double sampleRate)
{
    const double detectorRate = (double) (float) sampleRate;
    const double timeConstant = std::log (0.368);
    // The share of the gap to the input that remains after one sample. At 48000 attack keeps about
    // 0.125 and release about 0.99993.
    attackCoefficient = std::exp (timeConstant / ((detectorRate * (double) 0.01f) * 0.001));
    releaseCoefficient = std::exp (timeConstant / ((detectorRate * 300.0) * 0.001));
    oversampling.reset();
    outputGain.reset (sampleRate, 0.1);
    driveGain.reset (sampleRate, 0.04);
}

void ReferenceSaturation::process (juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();

    if (n <= 0)
        return;

    juce::dsp::AudioBlock<float> block (buffer);
    auto up = oversampling.processSamplesUp (block);
    const int total = (int) up.getNumSamples();
    float* L = up.getChannelPointer (0);
    float* R = c == 2 ? up.getChannelPointer (1) : nullptr;

    for (int i = 0; i < total; ++i)
    {
        float m = std::abs (L[i]);

        if (c == 2)
        {
            const float r = std::abs (R[i]);
            // The louder channel sets one level for both. A NaN in one channel leaves the other to
            // decide.
            m = std::isnan (m) ? r : (std::isnan (r) ? m : (r > m ? r : m));
        }

        const double md = m;
        const double coefficient = md > envelope ? attackCoefficient : releaseCoefficient;
        envelope = (envelope - md) * coefficient + md;
        // The floor keeps the reciprocal below finite in silence; a NaN envelope fails the
        // comparison and gets the floor too.
        levelBuffer[(size_t) i] = (float) (envelope > 1.0e-7 ? envelope : 1.0e-7);
        largestLevel = std::max (largestLevel, levelBuffer[(size_t) i]);
        L[i] = (1.0f / levelBuffer[(size_t) i]) * L[i];

        if (c == 2)
            R[i] = (1.0f / levelBuffer[(size_t) i]) * R[i];
    }

    for (int i = 0; i < total; ++i)
    {
        // Drawn once per sample and shared by both channels; a second draw for the right would
        // advance the ramp twice as fast.
        const float g = driveGain.getNextValue();
        L[i] = shaper (L[i] * g);

        if (c == 2)
            R[i] = shaper (g * R[i]);
    }

    for (int i = 0; i < total; ++i)
    {
        const float k = (outputGain.getNextValue() * levelBuffer[(size_t) i]) * typeGain;
        L[i] = L[i] * k;

        if (c == 2)
            R[i] = k * R[i];
    }

    oversampling.processSamplesDown (block);
}
}   // namespace tarvo::test
