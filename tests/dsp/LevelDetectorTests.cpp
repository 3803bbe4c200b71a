/*
 * Checks that prepare() derives both follower coefficients from the sample rate and leaves the
 * envelope alone.
 */
#include <gtest/gtest.h>

#include "LevelDetector.h"

// The level detector's coefficients.

TEST (LevelDetector, CoefficientsFromTheSampleRate)
{
    LevelDetector detector;
    EXPECT_EQ (detector.timeConstant, -0.9996723408132061);
    detector.envelope = 0.25;
    detector.prepare (44100.0);
    EXPECT_NEAR (detector.attackCoefficient, 0.10364012, 5.0e-9);
    EXPECT_NEAR (detector.releaseCoefficient, 0.99992444, 5.0e-9);
    EXPECT_EQ (detector.envelope, 0.25);   // kept

    // The rate passes through single precision, so the stored double is the float nearest to
    // 44100.3.
    detector.prepare (44100.3);
    EXPECT_EQ (detector.detectorSampleRate, (double) 44100.3f);
}
