#pragma once

#include "LevelDetector.h"
#include "SaturationType.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
#include <limits>

namespace tarvo::test
{
/** MultiSaturation as it was written around juce::dsp::Oversampling, one JUCE block per slice of at most
    4096 samples and three passes over the whole oversampled slice: the oracle that the faster stage must
    match bit for bit. Kept as it was; only the name and the namespace are new. */
class JuceChainSaturation
{
public:
    JuceChainSaturation();

    /** Amount 0..1; any thread. Takes effect at the next block (or prepare()). */
    void setAmount (float newAmount) noexcept;
    /** The 1-based Type value; values without a curve of their own select the default one. */
    void setDistortionType (int type);

    /** prepareToPlay: follower coefficients, cleared oversampler, settled ramps; the envelope is kept. */
    void prepare (double sampleRate);
    /** Processes up to two channels in place, in slices of at most maxSliceSamples (the level buffer's
        share of a slice). A slice that brings NaN or infinity into the chain restarts the oversampler's
        filters and the follower (from its level before the slice), so later blocks are clean again. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** 10^(amount * dbPerUnit / 20): the product in single precision, the power in double. */
    static float gainForAmount (float amount, float dbPerUnit) noexcept;
    /** The five maximum-quality half-band IIR stages of a 32x juce::dsp::Oversampling, added one by
        one because JUCE's own constructor only accepts up to 16x without asserting. */
    static void addOversamplingStages (juce::dsp::Oversampling<float>& target);

    static constexpr int oversamplingFactor = 32;
    static constexpr int levelBufferSize = 131072;
    static constexpr int maxSliceSamples = levelBufferSize / oversamplingFactor;   // 4096
    static constexpr int oversamplerBlockLimit = 16384;

    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    const Ramp& getDriveGain() const noexcept { return driveGain; }
    const Ramp& getOutputGain() const noexcept { return outputGain; }
    float getAmount() const noexcept { return amount.load(); }
    float getCompensationDbPerUnit() const noexcept { return compensationDbPerUnit; }
    float getTypeGain() const noexcept { return typeGain; }
    /** The curve in scalar form; the block loop runs the same curve on four lanes (see VectorMath). */
    const std::function<float (float)>& getShaper() const noexcept { return shaper; }
    const LevelDetector& getLevelDetector() const noexcept { return levelDetector; }
    const std::array<float, levelBufferSize>& getLevelBuffer() const noexcept { return levelBuffer; }
    const juce::dsp::Oversampling<float>& getOversampling() const noexcept { return oversampling; }

    using Curve = SaturationCurve;

    Curve getCurve() const noexcept { return curve; }

private:
    Ramp driveGain{ 0.0f };
    std::atomic<float> amount{ 0.0f };
    float compensationDbPerUnit = -4.0f;
    float typeGain = 1.0f;
    Ramp outputGain{ 1.0f };
    std::array<float, levelBufferSize> levelBuffer{};
    std::function<float (float)> shaper;
    juce::dsp::Oversampling<float> oversampling;
    LevelDetector levelDetector;

    Curve curve = Curve::clean;
    float appliedAmount = std::numeric_limits<float>::quiet_NaN();
    float appliedCompensation = std::numeric_limits<float>::quiet_NaN();

    void applyParameterChanges() noexcept;
    void shape (float* left, float* right, int numSamples) noexcept;
    template <typename CurveType, bool stereo, bool ramping>
    void shapeWith (float* left, float* right, int numSamples) noexcept;
    void recoverFromNonFinite (double envelopeBefore) noexcept;

    JUCE_DECLARE_NON_COPYABLE (JuceChainSaturation)
};
}   // namespace tarvo::test
