#pragma once

#include <juce_dsp/juce_dsp.h>

#include <functional>
#include <vector>

namespace tarvo::test
{
/** The saturation chain written out the plain way, as the documentation of the engine states it: three
    separate scalar passes, a std::function curve built from the C library's tanhf and sinf, JUCE's own
    32x oversampler constructor. Blocks of at most 4096 samples. The engine must match it.

    With Functions::vector the curves call VectorMath's tanh and sin one value at a time instead of the
    library's, and nothing else changes: the engine must then match it bit for bit. */
class ReferenceSaturation
{
public:
    enum class Functions
    {
        library,
        vector
    };

    explicit ReferenceSaturation (Functions functionsToUse = Functions::library);

    void setAmount (float newAmount);
    void setDistortionType (int type);
    void prepare (double sampleRate);
    void process (juce::AudioBuffer<float>& buffer);

    /** The curve of a Type value. */
    static std::function<float (float)> curveForType (int type, Functions functionsToUse = Functions::library);

    double envelope = 0.0;
    float largestLevel = 0.0f;   // of every oversampled sample so far

private:
    Functions functions;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> driveGain{ 0.0f }, outputGain{ 1.0f };
    float amount = 0.0f, compensationDbPerUnit = -4.0f, typeGain = 1.0f;
    std::function<float (float)> shaper;
    juce::dsp::Oversampling<float> oversampling;
    double attackCoefficient = 1.0, releaseCoefficient = 40.0;
    std::vector<float> levelBuffer;
};
}   // namespace tarvo::test
