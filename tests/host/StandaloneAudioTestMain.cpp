#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/XErrorHandler.h"

#include <jack/jack.h>

#include <csignal>
#include <cstdlib>

// The Standalone's audio tests: their own executable, the only one linked with libjack.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    // A JACK client writes to its server's socket: a server that has just ended must not end the test.
    std::signal (SIGPIPE, SIG_IGN);
    // No JACK client of the test, nor the Standalone, starts a server of its own when a test's is not up.
    setenv ("JACK_NO_START_SERVER", "1", 1);
    // The test's client tries to join a server that is starting up until it can: no line per attempt.
    jack_set_error_function ([] (const char*) {});
    jack_set_info_function ([] (const char*) {});
    // A window read while the Standalone resizes it is a failed read, not the end of the test.
    tarvo::test::installTolerantXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
