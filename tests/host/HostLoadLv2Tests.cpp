// What an LV2 host sees of the built bundle beyond what every format shares.
#include <gtest/gtest.h>

#include "support/HostedPlugin.h"

using tarvo::test::HostedPlugin;
using tarvo::test::PluginFormatKind;

TEST (HostLoadLv2, NamesEachParameterUriAfterItsIdentifier)
{
    if (HostedPlugin::getBundle (PluginFormatKind::lv2) == juce::File())
        GTEST_SKIP() << "the plug-in is not part of this build";

    HostedPlugin plugin (PluginFormatKind::lv2);
    ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();

    // Parameters without an identifier of their own would all share one URI, and the host could then
    // reach only the first of them. They are control ports, which JUCE's host names after their symbols,
    // the identifiers.
    const auto uriBase = juce::String ("sym:");
    const std::pair<const char*, const char*> expected[] = { { "Amount", "drive" },
                                                             { "Bypass", "bypass" },
                                                             { "Type", "type" } };
    for (const auto& [name, id] : expected)
    {
        SCOPED_TRACE (name);
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (plugin.findParameter (name));
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), uriBase + id);
    }
}
