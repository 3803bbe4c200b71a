// What an LV2 host that speaks patch messages learns from the plug-in: JUCE's LV2 wrapper still accepts the
// parameters' patch:Set (beside their control ports) and never answers patch:Get, so the plug-in itself
// reports its values (as patch:Set) whenever a host could not know them: at the start and after a restored
// state.

#include "host/Lv2LilvHost.h"
#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

namespace
{
const juce::String pluginUri = tarvo::test::lv2PluginUri;
const juce::String amount = pluginUri + ":drive", bypass = pluginUri + ":bypass", type = pluginUri + ":type";

using Reported = std::map<juce::String, float>;

class Lv2HostSync : public ::testing::Test
{
protected:
    tarvo::test::Lv2World world{ juce::File (TARVO_LV2_BUNDLE) };
    const LilvPlugin* plugin = world.findPlugin (pluginUri);
};
}   // namespace

TEST_F (Lv2HostSync, AFreshInstanceReportsItsDefaultsOnceInItsFirstBlock)
{
    ASSERT_NE (plugin, nullptr);
    tarvo::test::Lv2Instance instance (world, plugin);
    ASSERT_TRUE (instance.isValid());

    EXPECT_EQ (instance.run(), (Reported{ { amount, 0.0f }, { bypass, 0.0f }, { type, 1.0f / 24.0f } }));
    EXPECT_TRUE (instance.run().empty());
}

TEST_F (Lv2HostSync, ARestoredStateIsReportedInTheNextBlock)
{
    ASSERT_NE (plugin, nullptr);
    tarvo::test::Lv2Instance source (world, plugin);
    ASSERT_TRUE (source.isValid());
    source.run();
    source.setProperty (amount, 0.625f);
    source.setProperty (bypass, 1.0f);
    source.setProperty (type, 6.0f / 24.0f);
    // A value the host set itself is not echoed back.
    EXPECT_TRUE (source.run().empty());

    auto* saved = source.saveState();
    ASSERT_NE (saved, nullptr);

    tarvo::test::Lv2Instance restored (world, plugin);
    ASSERT_TRUE (restored.isValid());
    restored.run();   // the defaults, as in the test above
    restored.restoreState (saved);
    lilv_state_free (saved);

    EXPECT_EQ (restored.run(), (Reported{ { amount, 0.625f }, { bypass, 1.0f }, { type, 6.0f / 24.0f } }));
    EXPECT_TRUE (restored.run().empty());
}

TEST_F (Lv2HostSync, AnUnreadableStateIsReportedAsTheValuesThePlugInKeeps)
{
    ASSERT_NE (plugin, nullptr);
    tarvo::test::Lv2Instance instance (world, plugin);
    ASSERT_TRUE (instance.isValid());
    instance.run();
    instance.setProperty (amount, 0.25f);
    instance.run();

    // The wrapper's state property holding well-formed base-64 text that is no state blob (the count fits
    // the characters, so the wrapper decodes it): the plug-in keeps its values and says so, so the host's
    // controls still match what it plays.
    const auto ttl = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                     "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                     "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                     "<urn:tarvo:damaged> a pset:Preset ; lv2:appliesTo <" +
                     pluginUri + "> ;\n  state:state [ <" + pluginUri + ":StateString> \"5.damaged\" ] .\n";
    auto* damaged = lilv_state_new_from_string (world.get(), world.getMap(), ttl.toRawUTF8());
    ASSERT_NE (damaged, nullptr);
    instance.restoreState (damaged);
    lilv_state_free (damaged);

    EXPECT_EQ (instance.run(), (Reported{ { amount, 0.25f }, { bypass, 0.0f }, { type, 1.0f / 24.0f } }));
}
