// The plug-in's window in an LV2 host, embedded as Ardour and jalv embed it: what the plug-in set itself
// reaches the host's controls as port writes from the UI, and what the host set is not written back.

#include "ParameterIds.h"
#include "host/Lv2LilvHost.h"
#include "realtime/Lv2UiHost.h"
#include "realtime/X11HostWindow.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
using PortEvent = tarvo::test::Lv2UiHost::PortEvent;
using Events = std::vector<PortEvent>;
constexpr float sinner = 6.0f / 24.0f;

class Lv2UiPortWrites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (instance.isValid());
        for (const auto& symbol : { DRIVE, BYPASS, TYPE })
        {
            auto* node = lilv_new_string (world.get(), symbol.toRawUTF8());
            const auto* port = lilv_plugin_get_port_by_symbol (plugin, node);
            lilv_node_free (node);
            ASSERT_NE (port, nullptr) << symbol;
            index[symbol] = lilv_port_get_index (plugin, port);
        }
    }

    /** Opens the window in a window of the test's, as a host does. */
    void open()
    {
        ASSERT_TRUE (window.isOpen());
        ui = std::make_unique<tarvo::test::Lv2UiHost> (world, plugin, instance, window.getId());
        ASSERT_TRUE (ui->isOpen()) << ui->getError();
    }

    Events writes (float drive, float bypass, float type)
    {
        return { { PortEvent::Kind::write, index.at (DRIVE), drive },
                 { PortEvent::Kind::write, index.at (BYPASS), bypass },
                 { PortEvent::Kind::write, index.at (TYPE), type } };
    }

    /** What a host does with the UI's writes: each value into its port, for the next run. */
    void applyToPorts (const Events& events)
    {
        for (const auto& event : events)
            for (const auto& [symbol, port] : index)
                if (event.kind == PortEvent::Kind::write && event.port == port)
                    instance.setControl (symbol.toRawUTF8(), event.value);
    }

    tarvo::test::Lv2World world{ juce::File (TARVO_LV2_BUNDLE) };
    const LilvPlugin* plugin = world.findPlugin (tarvo::test::lv2PluginUri);
    tarvo::test::Lv2Instance instance{ world, plugin };
    std::map<juce::String, uint32_t> index;
    tarvo::test::X11HostWindow window{ 800, 600 };
    std::unique_ptr<tarvo::test::Lv2UiHost> ui;
};
}   // namespace

TEST_F (Lv2UiPortWrites, TheOpenedWindowWritesEveryValueOnceAndTheHostsChangesNever)
{
    ASSERT_TRUE (instance.setControl ("drive", 0.5f));
    instance.runBlock (64);
    open();

    ui->idle();
    EXPECT_EQ (ui->takePortEvents(), writes (0.5f, 0.0f, 1.0f / 24.0f));
    ui->idle();
    EXPECT_EQ (ui->takePortEvents(), Events{});

    // The host's own changes, played by the audio thread, are what the host already shows.
    ASSERT_TRUE (instance.setControl ("drive", 0.3f));
    ASSERT_TRUE (instance.setControl ("type", sinner));
    instance.runBlock (64);
    ui->idle();
    EXPECT_EQ (ui->takePortEvents(), Events{});
}

TEST_F (Lv2UiPortWrites, ARestoredStateReachesTheHostsControlsWithoutComingBack)
{
    // A state with other values, from an instance of its own.
    tarvo::test::Lv2Instance source (world, plugin);
    ASSERT_TRUE (source.isValid());
    ASSERT_TRUE (source.setControl ("drive", 0.8f));
    ASSERT_TRUE (source.setControl ("bypass", 1.0f));
    ASSERT_TRUE (source.setControl ("type", sinner));
    source.runBlock (64);
    auto* state = source.saveState();
    ASSERT_NE (state, nullptr);

    open();
    ui->idle();
    ui->takePortEvents();

    // A host that restores only the plug-in's state (no port values) learns the values from the window.
    instance.restoreState (state);
    lilv_state_free (state);
    ui->idle();
    const auto events = ui->takePortEvents();
    EXPECT_EQ (events, writes (0.8f, 1.0f, sinner));

    // The host moves its ports to the written values; the run that applies them writes nothing back.
    applyToPorts (events);
    instance.runBlock (64);
    ui->idle();
    EXPECT_EQ (ui->takePortEvents(), Events{});
    EXPECT_EQ (instance.getControl ("drive"), 0.8f);
}
