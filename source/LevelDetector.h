#pragma once

#include <cmath>

/** Peak follower behind the level normalisation. A plain value type: the block chain steps `envelope`
    itself, once per oversampled sample, in double precision, for a magnitude m widened to double:
    envelope = (envelope - m) * c + m, with c the attack coefficient when m > envelope and the release
    coefficient otherwise (also on equality and NaN). */
struct LevelDetector
{
    /** Recomputes both coefficients for a host sample rate; `envelope` is kept. */
    void prepare (double sampleRate) noexcept;

    double detectorSampleRate = 44100.0;
    double attackCoefficient = 1.0;     // placeholder until prepare()
    double releaseCoefficient = 40.0;   // placeholder until prepare()
    double envelope = 0.0;
    double timeConstant = std::log (0.368);
};
