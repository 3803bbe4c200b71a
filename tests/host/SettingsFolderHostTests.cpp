// The built bundles with something other than a regular file under "Settings.txt" or "GUISize.txt" in the
// shared settings folder: a FIFO (opening it for reading waits for a writer, for ever), links that loop,
// dangle or lead to a folder, an empty folder. Construction (a host's scan) and the editor must neither
// hang nor replace what is there.

#include "state/StateTestSupport.h"
#include "support/DisplayLock.h"
#include "support/FolderHazard.h"
#include "support/HostedPlugin.h"
#include "support/WaitUntil.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

namespace
{
using tarvo::test::FolderHazard;
using tarvo::test::HostedPlugin;
using tarvo::test::PluginFormatKind;

class SettingsFolderHost : public ::testing::TestWithParam<PluginFormatKind>
{
protected:
    /** Loads the plug-in, plays a block and opens and closes its editor in a host window. */
    static void loadAndOpenEditor (PluginFormatKind kind)
    {
        HostedPlugin plugin (kind);
        ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
        ASSERT_TRUE (plugin.prepare (juce::AudioChannelSet::stereo()));
        plugin.processSilence();

        tarvo::test::DisplayLock display;
        display.acquire();
        std::unique_ptr<juce::AudioProcessorEditor> window (plugin->createEditor());
        ASSERT_NE (window, nullptr);
        window->addToDesktop (0);
        window->setVisible (true);
        // Attached and sized through the message loop; the size comes from the (unreadable) file or half size.
        EXPECT_TRUE (tarvo::test::waitUntil ([&] { return window->getWidth() >= 262; }));
        window.reset();
    }
};

TEST_P (SettingsFolderHost, WhatIsNoRegularFileIsNeitherReadNorReplaced)
{
    if (HostedPlugin::getBundle (GetParam()) == juce::File())
        GTEST_SKIP() << "the plug-in is not part of this build";

    for (const auto* name : { "Settings.txt", "GUISize.txt" })
    {
        for (const auto& hazard : FolderHazard::all())
        {
            SCOPED_TRACE (std::string (name) + " is " + hazard.what);
            tarvo::test::TempFolder maker;
            tarvo::test::ScopedMakerFolder makerFolder (maker.get());
            const auto product = maker.get().getChildFile ("TarvoX");
            ASSERT_TRUE (product.createDirectory().wasOk());
            const auto file = product.getChildFile (name);
            ASSERT_TRUE (hazard.make (file));
            const auto before = FolderHazard::describe (file);

            {
                const tarvo::test::Watchdog watchdog (std::string ("plug-in with ") + name + " as " + hazard.what);
                loadAndOpenEditor (GetParam());
            }

            EXPECT_EQ (FolderHazard::describe (file), before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, SettingsFolderHost,
                          ::testing::Values (PluginFormatKind::vst3, PluginFormatKind::lv2),
                          tarvo::test::formatTestName);
}   // namespace
