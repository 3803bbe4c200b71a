/*
 * Checks that the processor can be constructed and has three parameters.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"

TEST (ProcessorSmoke, ConstructsWithThreeParameters)
{
    DistortionAudioProcessor processor;
    EXPECT_EQ (processor.getParameters().size(), 3);
}
