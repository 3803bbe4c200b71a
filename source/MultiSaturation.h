#pragma once

#include "LevelDetector.h"
#include "PolyphaseOversampler.h"
#include "SaturationType.h"
#include "WideVectorMath.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
#include <limits>

/** The saturation stage: a 32x oversampled chain that divides every sample by its own peak envelope,
    drives it into the selected curve and multiplies the envelope back, so that the character depends
    on Amount and Type only, not on the input level.

    Threads: setAmount() may run on any thread without a lock; setDistortionType() runs only under the
    processor's callback lock, which also surrounds process(). The gain ramps are touched by the audio
    thread alone: it picks up the latest Amount and type compensation at the start of each block. */
class MultiSaturation
{
public:
    MultiSaturation();

    /** Amount 0..1; any thread. Takes effect at the next block (or prepare()). */
    void setAmount (float newAmount) noexcept;
    /** The 1-based Type value; values without a curve of their own select the default one. */
    void setDistortionType (int type);

    /** prepareToPlay: follower coefficients, cleared oversampler, settled ramps; the envelope is kept. */
    void prepare (double sampleRate);
    /** Processes up to two channels in place, in slices of at most maxSliceSamples, each in chunks of
        chunkSamples. A slice that brings NaN or infinity into the chain restarts the oversampler's filters
        and the follower (from its level before the slice), so later blocks are clean again. Silence (+0
        in, up filters at rest, the envelope at its floor) costs little once the down filters settle. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Which build of the block loop runs: the AVX2 one (the curves on eight lanes) or the baseline SSE2
        one; both give the same bits. A new instance takes KernelPath's choice at start-up. For tests and
        benchmarks: asks for one (not while process() runs); returns whether the AVX2 build is now in use,
        false where the machine lacks AVX2. */
    bool useAvx2Kernels (bool wanted) noexcept;
    bool usesAvx2Kernels() const noexcept { return wideKernels; }

    /** 10^(amount * dbPerUnit / 20): the product in single precision, the power in double. */
    static float gainForAmount (float amount, float dbPerUnit) noexcept;
    /** The filters of PolyphaseOversampler as juce::dsp::Oversampling stages, for comparisons: the five
        maximum-quality half-band IIR stages, added one by one because JUCE's own constructor only accepts
        up to 16x without asserting. */
    static void addOversamplingStages (juce::dsp::Oversampling<float>& target);

    static constexpr int oversamplingFactor = PolyphaseOversampler::factor;
    /** Host samples of one block of the previous juce::dsp::Oversampling chain, whose end rounds tiny
        filter states to zero. */
    static constexpr int maxSliceSamples = 4096;
    /** Host samples per pass through the oversampler and the curve: small buffers that stay in cache. */
    static constexpr int chunkSamples = 64;
    static constexpr int chunkOversampled = chunkSamples * oversamplingFactor;
    /** The block size the JUCE oversamplers of the benchmark and the tests are prepared for. */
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

    using Curve = SaturationCurve;

    Curve getCurve() const noexcept { return curve; }

private:
    Ramp driveGain{ 0.0f };
    std::atomic<float> amount{ 0.0f };
    float compensationDbPerUnit = -4.0f;
    float typeGain = 1.0f;
    Ramp outputGain{ 1.0f };
    alignas (16) std::array<float, chunkOversampled> levelBuffer{};
    alignas (16) std::array<float, chunkOversampled> oversampledLeft{}, oversampledRight{};
    alignas (16) std::array<float, chunkSamples * 16> upAt8x{}, downAt8x{};   // pairs of 8x samples
    std::function<float (float)> shaper;
    PolyphaseOversampler oversampler;
    LevelDetector levelDetector;

    Curve curve = Curve::clean;
    bool wideKernels = false;
    float appliedAmount = std::numeric_limits<float>::quiet_NaN();
    float appliedCompensation = std::numeric_limits<float>::quiet_NaN();

    void applyParameterChanges() noexcept;
    void processChunk (float* left, float* right, int numSamples) noexcept;
    bool curveKeepsZero() const noexcept;
    bool gainsAreFinite() const noexcept;
    bool levelsAtFloor() const noexcept;
    bool gainsAreSettled() const noexcept;
    float steadyCurveOutput() const noexcept;
    void advanceOverSilence (int numOversampled) noexcept;
    void shape (float* left, float* right, int numSamples, bool upSilent) noexcept;
    template <typename CurveType, bool stereo>
    void shapeBaseline (float* left, float* right, int numSamples, bool upSilent, bool ramping) noexcept;
    template <typename CurveType, bool stereo>
    TARVO_AVX2 void shapeAvx2 (float* left, float* right, int numSamples, bool upSilent, bool ramping) noexcept;
    template <typename CurveType, bool stereo, bool wide>
    void shapeWith (float* hostLeft, float* hostRight, int numHostSamples, bool upSilent, bool ramping) noexcept;
    void recoverFromNonFinite (double envelopeBefore) noexcept;

    JUCE_DECLARE_NON_COPYABLE (MultiSaturation)
};
