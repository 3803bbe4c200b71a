#include "TransferCurveProbe.h"

#include "ProcessorHost.h"

#include <cmath>

namespace
{
// Each step moves on a raised cosine, so the oversampling filters do not overshoot past the reference and
// lift the envelope; then it holds long enough for the filters to settle before it is read. The lead-in
// lets the envelope come back to 1 after the reference's own start-up (its release lasts about 9 ms).
constexpr int stepSamples = 96;
constexpr int transitionSamples = 24;
constexpr int averagedSamples = 32;
constexpr int leadInSamples = 9600;

void fillTransition (float* destination, int numSamples, float from, float to)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto shape = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (i + 1) / numSamples);
        destination[i] = (float) (from + (to - from) * shape);
    }
}
}   // namespace

TransferCurveProbe::Curve TransferCurveProbe::measure (int type, float amount, int blockSize, int numPoints)
{
    ProcessorHost::Settings settings;
    settings.sampleRate = sampleRate;
    settings.numChannels = 2;
    settings.blockSize = blockSize;
    settings.amount = amount;
    settings.type = type;
    ProcessorHost host (settings);

    Curve curve;
    curve.input.resize ((size_t) numPoints);
    for (int p = 0; p < numPoints; ++p)
        curve.input[(size_t) p] = -1.0f + 2.0f * (float) p / (float) (numPoints - 1);

    const auto length = leadInSamples + numPoints * stepSamples;
    juce::AudioBuffer<float> buffer (2, length);
    auto* left = buffer.getWritePointer (0);
    buffer.clear (0, 0, leadInSamples);
    fillTransition (left + leadInSamples / 4, leadInSamples / 2, 0.0f, curve.input.front());
    juce::FloatVectorOperations::fill (left + leadInSamples * 3 / 4, curve.input.front(), leadInSamples / 4);

    for (int p = 0; p < numPoints; ++p)
    {
        auto* step = left + leadInSamples + p * stepSamples;
        const auto previous = p > 0 ? curve.input[(size_t) p - 1] : curve.input.front();
        fillTransition (step, transitionSamples, previous, curve.input[(size_t) p]);
        juce::FloatVectorOperations::fill (step + transitionSamples, curve.input[(size_t) p],
                                           stepSamples - transitionSamples);
    }
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 1.0f, length);

    if (host.getStatus().wasOk())
        host.process (buffer, length);

    curve.output.resize ((size_t) numPoints);
    for (int p = 0; p < numPoints; ++p)
    {
        const auto* step = buffer.getReadPointer (0, leadInSamples + (p + 1) * stepSamples - averagedSamples);
        double sum = 0.0;
        for (int i = 0; i < averagedSamples; ++i)
            sum += step[i];
        curve.output[(size_t) p] = (float) (sum / averagedSamples);
    }

    return curve;
}
