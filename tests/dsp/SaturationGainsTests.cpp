/*
 * Checks the settings a stage holds straight after makeStage, before it has processed any audio.
 * The first test compares drive, output and type gain with a table of numbers, the second covers
 * types that fall back to tanh, and the third holds SaturationType::sameSoundAs against what the
 * stage really uses. Stages are built afresh, so nothing carries over from one case to the next.
 */
#include <gtest/gtest.h>

#include "SaturationType.h"
#include "dsp/SaturationStageSupport.h"
#include "support/FloatBits.h"

#include <cmath>

// MultiSaturation's gains and curve choice for each Amount and Type.

using tarvo::test::bitsOf;
using tarvo::test::makeStage;
using tarvo::test::plusOneDb;

TEST (SaturationGains, FollowAmountAndTypeTable)
{
    struct Row
    {
        int type;
        float amount, drive, output, typeGain;
    };

    // Drive rises by 12 dB per unit of amount: 0.5 gives 6 dB, 10^(6/20) = 1.9952623. Output falls
    // by 5 dB per unit, so amount 1 gives 10^(-5/20) = 0.56234133; type 4 falls by 4.5 dB instead
    // and type 6 by 6 dB.
    const Row rows[] = {
        { 1, 0.0f, 1.0f, 1.0f, plusOneDb },
        { 4, 0.0f, 1.0f, 1.0f, 1.0f },
        { 6, 0.0f, 1.0f, 1.0f, plusOneDb },
        { 1, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
        { 4, 1.0f, 3.9810717f, 0.59566212f, 1.0f },
        { 6, 1.0f, 3.9810717f, 0.50118721f, plusOneDb },
        { 1, 0.5f, 1.9952623f, 0.74989420f, plusOneDb },
        { 2, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
        { 3, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
        { 5, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
        { 7, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
        { 8, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
        { 0, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
        { 9, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
        { 24, 1.0f, 3.9810717f, 0.56234133f, plusOneDb },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String ("type ") + juce::String (row.type) + " amount " + juce::String (row.amount));
        const auto stage = makeStage (48000.0, row.amount, row.type);
        EXPECT_FLOAT_EQ (stage->getDriveGain().getCurrentValue(), row.drive);
        EXPECT_FLOAT_EQ (stage->getOutputGain().getCurrentValue(), row.output);
        EXPECT_EQ (stage->getTypeGain(), row.typeGain);
    }

    // The type gains above are compared exactly, so the constant itself is pinned to one bit
    // pattern.
    EXPECT_EQ (bitsOf (plusOneDb), 0x3F8F9E4Du);
}

TEST (SaturationGains, TypesWithoutARowUseTheDefaultCurve)
{
    const auto clean = makeStage (48000.0, 1.0f, 1);

    for (const int type : { 0, 8, 9, 24, -3 })
    {
        const auto stage = makeStage (48000.0, 1.0f, type);
        EXPECT_EQ (stage->getCompensationDbPerUnit(), -5.0f) << type;

        for (const float x : { -2.0f, -0.3f, 0.0f, 0.7f, 5.0f })
            EXPECT_EQ (stage->getShaper() (x), tanhf (x)) << type;
    }
}

TEST (SaturationGains, OnlyTarvoXSoundsLikeAnEarlierType)
{
    // The demo's table marks rows that must be identical; a Type given its own curve or gains loses the mark.
    for (int type = 1; type <= SaturationType::count; ++type)
        EXPECT_EQ (SaturationType::sameSoundAs (type), type == 8 ? 1 : 0) << type;

    auto tarvoX = makeStage (48000.0, 0.5f, 8), clean = makeStage (48000.0, 0.5f, 1);
    // Exact equality, because both types must use the same function and not merely a close one.
    for (const float x : { -2.0f, -0.3f, 0.0f, 0.7f, 5.0f })
        EXPECT_EQ (tarvoX->getShaper() (x), clean->getShaper() (x)) << x;
    EXPECT_EQ (tarvoX->getCompensationDbPerUnit(), clean->getCompensationDbPerUnit());
}
