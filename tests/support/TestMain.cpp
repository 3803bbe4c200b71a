#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/XErrorHandler.h"

// JUCE needs its message manager for timers, async updates and components; the tests run on its thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    tarvo::test::installTolerantXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
