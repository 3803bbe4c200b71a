// The built Standalone's window as a desktop sees it.
#include <gtest/gtest.h>

#include "host/StandaloneHome.h"
#include "support/XWindowProbe.h"

#if defined(TARVO_STANDALONE_EXE)

namespace
{
TEST (StandaloneWindow, OffersTheProductIconToTaskBars)
{
    const tarvo::test::StandaloneHome home;
    ASSERT_TRUE (home.isReady());
    const auto app = home.start();
    // The width is polled because the window and its icon appear some time after the process
    // starts; any width but 128 keeps the test waiting, for up to 60 seconds.
    EXPECT_TRUE (
        app->waitFor ([&] { return tarvo::test::windowIconWidth (app->getPid()) == 128; }, std::chrono::seconds (60)))
        << "icon width " << tarvo::test::windowIconWidth (app->getPid()) << "; log:\n"
        << home.getLogFile().loadFileAsString();
}
}   // namespace

#endif
