#include "LevelDetector.h"

void LevelDetector::prepare (double sampleRate) noexcept
{
    // The rate goes through single precision, and the attack time of 0.01 ms is the float constant widened.
    detectorSampleRate = static_cast<double> (static_cast<float> (sampleRate));
    attackCoefficient = std::exp (timeConstant / ((detectorSampleRate * static_cast<double> (0.01f)) * 0.001));
    releaseCoefficient = std::exp (timeConstant / ((detectorSampleRate * 300.0) * 0.001));
}
