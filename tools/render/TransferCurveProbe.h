#pragma once

#include <vector>

/** Measures a Type's static transfer curve by running DC steps through a real processor.

    The processor divides each sample by the signal's own peak envelope before the curve, so a lone DC
    step would always reach the curve at full scale. The probe therefore runs in stereo: the right
    channel holds a constant 1.0, which pins the shared envelope at 1, and the left channel steps slowly
    through -1..1. Once each step has settled, the left output is the curve, with its drive and output
    gains, at that input relative to the signal's peak. */
class TransferCurveProbe
{
public:
    struct Curve
    {
        std::vector<float> input;   // -1..1, relative to the peak level
        std::vector<float> output;
    };

    static Curve measure (int type, float amount, int blockSize, int numPoints = 161);

    static constexpr double sampleRate = 48000.0;
};
