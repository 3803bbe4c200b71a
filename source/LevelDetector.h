#pragma once

#include <cmath>

/** Peak follower behind the level normalisation. A plain value type: the block chain steps `envelope`
    itself, once per oversampled sample, in double precision. */
struct LevelDetector
{
    /** Recomputes both coefficients for a host sample rate; `envelope` is kept. */
    void prepare (double sampleRate) noexcept;

    /** One follower step for a magnitude widened to double. */
    static double step (double envelope, double magnitude, double attack, double release) noexcept
    {
        // NaN on either side falls to the release branch, as does equality.
        const auto coefficient = magnitude > envelope ? attack : release;
        return (envelope - magnitude) * coefficient + magnitude;
    }

    double detectorSampleRate = 44100.0;
    double attackCoefficient = 1.0;   // placeholder until prepare()
    double releaseCoefficient = 40.0; // placeholder until prepare()
    double envelope = 0.0;
    double timeConstant = std::log (0.368);
};
