#include <gtest/gtest.h>

#include "support/DisplayLock.h"
#include "support/HostedPlugin.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using tarvo::test::HostedPlugin;
using tarvo::test::PluginFormatKind;

// The built bundle in a host's window: the wrapper creates the plug-in's editor inside a real X window,
// and closing the window deletes it while the host keeps automating from its own thread.
TEST (EditorHost, OpensTheBuiltPluginsWindowAndClosesItUnderAutomation)
{
    if (HostedPlugin::getBundle (PluginFormatKind::vst3) == juce::File())
        GTEST_SKIP() << "the plug-in is not part of this build";

    auto plugin = std::make_unique<HostedPlugin> (PluginFormatKind::vst3);
    ASSERT_TRUE (plugin->isLoaded()) << plugin->getError();
    ASSERT_TRUE ((*plugin)->hasEditor());
    const auto parameters = (*plugin)->getParameters();
    ASSERT_GE (parameters.size(), 3);

    std::atomic<bool> running{ true };
    std::thread automation (
        [&]
        {
            juce::Random random (7);
            while (running.load())
                for (auto* parameter : parameters)
                    parameter->setValue (random.nextFloat() < 0.5f ? 0.0f : random.nextFloat());
        });

    tarvo::test::DisplayLock display;   // no other test's window covers this one or takes the focus
    display.acquire();

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> window ((*plugin)->createEditor());
        ASSERT_NE (window, nullptr);
        window->setTopLeftPosition (30, 30);
        window->addToDesktop (0);
        window->setVisible (true);
        // The plug-in's editor is attached and sized through the message loop once the window is up.
        const auto sized = [&]
        {
            return window->getWidth() >= 262 && window->getHeight() >= 194 &&
                   std::abs ((double) window->getWidth() / (double) window->getHeight() - 788.0 / 582.0) < 0.02;
        };
        EXPECT_TRUE (tarvo::test::waitUntil (sized));

        // The plug-in's own size: half of the panel unless this machine's GUISize.txt says otherwise.
        EXPECT_GE (window->getWidth(), 262);
        EXPECT_GE (window->getHeight(), 194);
        EXPECT_NEAR ((double) window->getWidth() / (double) window->getHeight(), 788.0 / 582.0, 0.02);
        window.reset();
        // Refreshes the automation posted before the close run now, against no window.
        EXPECT_TRUE (tarvo::test::flushMessages());
    }

    running.store (false);
    automation.join();
    display.release();
    plugin.reset();
}
}   // namespace
