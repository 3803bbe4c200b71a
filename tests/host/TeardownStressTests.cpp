// Instances of the built plug-in created, automated and destroyed on a host thread, round after round, as
// validators and hosts do when they re-create an instance: every automated value asks for a control refresh
// on the plug-in's message thread (a reloaded state also for a restart there), and the instance is destroyed
// right after its last block, while that work is pending or running. JUCE 7.0.5's LV2 wrapper deletes the
// processor on the host's thread without the message-thread lock; its VST3 wrapper takes the lock only where
// the component drops the last reference. Work that runs into a deleted parameter ends the process (a crash,
// or a report under AddressSanitizer); the Watchdog ends it when teardown hangs.

#include "host/Lv2LilvHost.h"
#include "host/Vst3TestHost.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <thread>

using namespace Steinberg;
using tarvo::test::Vst3Teardown;

namespace
{
constexpr int blockLength = 16;     // short blocks: the rounds are about the refreshes, not the audio
constexpr int blocksPerRound = 4;   // each block moves every parameter, so each posts a refresh of each
constexpr auto roundTimeBudget = std::chrono::seconds (10);

/** A value of its own for every parameter and step, different from the step before. */
float automatedValue (int step, size_t parameterIndex)
{
    return (float) ((step * 3 + (int) parameterIndex) % 11) / 10.0f;
}

/** One instance of either format, automated block by block from the thread that calls it. */
class AutomatedInstance
{
public:
    virtual ~AutomatedInstance() = default;
    virtual bool isValid() const = 0;
    /** Moves every parameter to its value for this step and runs one short block. */
    virtual void automate (int step) = 0;
    /** Saves the state and loads it again, as a host restoring a project does. */
    virtual void reloadState() = 0;
};

class AutomatedLv2 : public AutomatedInstance
{
public:
    AutomatedLv2 (tarvo::test::Lv2World& world, const LilvPlugin* plugin, const std::vector<juce::String>& symbols)
        : instance (world, plugin), ports (symbols)
    {
    }

    bool isValid() const override { return instance.isValid() && ! ports.empty(); }

    void automate (int step) override
    {
        for (size_t i = 0; i < ports.size(); ++i)
            instance.setControl (ports[i].toRawUTF8(), automatedValue (step, i));
        instance.runBlock (blockLength);
    }

    void reloadState() override
    {
        if (auto* state = instance.saveState())
        {
            instance.restoreState (state);
            lilv_state_free (state);
        }
    }

private:
    tarvo::test::Lv2Instance instance;
    const std::vector<juce::String>& ports;
};

class AutomatedVst3 : public AutomatedInstance
{
public:
    AutomatedVst3 (tarvo::test::Vst3Module& module, Vst3Teardown teardown) : plugin (module)
    {
        plugin.teardown = teardown;
        prepared = plugin.isValid() && plugin.prepare (48000.0, blockLength);
        if (prepared)
            for (const auto& info : plugin.getParameterInfos())
                ids.push_back (info.id);
        buffer.clear();
    }

    bool isValid() const override { return prepared && ! ids.empty(); }

    void automate (int step) override
    {
        changes.clear();
        for (size_t i = 0; i < ids.size(); ++i)
            changes.add (ids[i], 0, automatedValue (step, i));
        plugin.process (buffer, blockLength, &changes);
    }

    void reloadState() override { plugin.restoreState (plugin.getComponentState()); }

private:
    tarvo::test::Vst3Plugin plugin;
    bool prepared = false;
    std::vector<Vst::ParamID> ids;
    tarvo::test::ParameterChanges changes;
    juce::AudioBuffer<float> buffer{ 2, blockLength };
};

enum class Format
{
    lv2,
    vst3
};

/** What else lives while the rounds run. */
enum class Neighbour
{
    none,           // one instance at a time: the plug-in's message thread starts and stops with it
    busyInstance,   // a second instance automated without pause on its own host thread
    successor       // the next round's instance, created before this round's last block
};

struct TeardownCase
{
    const char* name;
    Format format;
    Vst3Teardown teardown;
    Neighbour neighbour;
    bool stateLoadedLast;   // the state reloaded after the last block: the load's own follow-ups are in flight
    int rounds;
};

void PrintTo (const TeardownCase& c, std::ostream* os) { *os << c.name; }
std::string caseName (const testing::TestParamInfo<TeardownCase>& info) { return info.param.name; }

class TeardownStress : public ::testing::TestWithParam<TeardownCase>
{
protected:
    static void SetUpTestSuite()
    {
        vst3 = std::make_unique<tarvo::test::Vst3Module> (juce::File (TARVO_VST3_BUNDLE));
        lv2 = std::make_unique<tarvo::test::Lv2World> (juce::File (TARVO_LV2_BUNDLE));
        lv2Plugin = lv2->findPlugin (tarvo::test::lv2PluginUri);
        if (lv2Plugin == nullptr)
            return;

        // Every parameter the plug-in publishes as a control input port of its own (the wrapper's ports have a
        // designation: enabled, free-wheeling).
        auto* controlClass = lilv_new_uri (lv2->get(), LV2_CORE__ControlPort);
        auto* inputClass = lilv_new_uri (lv2->get(), LV2_CORE__InputPort);
        auto* designation = lilv_new_uri (lv2->get(), LV2_CORE__designation);
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (lv2Plugin); ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (lv2Plugin, i);
            auto* designations = lilv_port_get_value (lv2Plugin, port, designation);
            if (lilv_port_is_a (lv2Plugin, port, controlClass) && lilv_port_is_a (lv2Plugin, port, inputClass) &&
                lilv_nodes_size (designations) == 0)
                lv2Ports.emplace_back (lilv_node_as_string (lilv_port_get_symbol (lv2Plugin, port)));
            lilv_nodes_free (designations);
        }
        for (auto* node : { controlClass, inputClass, designation })
            lilv_node_free (node);

        // Held, as a host with other instances holds it: lilv would unload the library with each last
        // instance, and every round would load it again.
        auto* library = lilv_plugin_get_library_uri (lv2Plugin);
        if (auto* path = lilv_file_uri_parse (lilv_node_as_uri (library), nullptr))
        {
            lv2Library = dlopen (path, RTLD_NOW | RTLD_LOCAL);
            lilv_free (path);
        }
    }

    static void TearDownTestSuite()
    {
        lv2Ports.clear();
        lv2Plugin = nullptr;
        lv2.reset();
        if (lv2Library != nullptr)
            dlclose (lv2Library);
        lv2Library = nullptr;
        vst3.reset();
    }

    static std::unique_ptr<AutomatedInstance> create (const TeardownCase& c)
    {
        if (c.format == Format::lv2)
            return std::make_unique<AutomatedLv2> (*lv2, lv2Plugin, lv2Ports);
        return std::make_unique<AutomatedVst3> (*vst3, c.teardown);
    }

    static inline std::unique_ptr<tarvo::test::Vst3Module> vst3;
    static inline std::unique_ptr<tarvo::test::Lv2World> lv2;
    static inline const LilvPlugin* lv2Plugin = nullptr;
    static inline std::vector<juce::String> lv2Ports;
    static inline void* lv2Library = nullptr;
};

TEST_P (TeardownStress, InstancesDestroyedRightAfterTheirAutomationLeaveNoRefreshBehind)
{
    const auto& c = GetParam();
    ASSERT_TRUE (vst3->isLoaded()) << vst3->getError();
    ASSERT_NE (lv2Plugin, nullptr);
    ASSERT_EQ (lv2Ports.size(), 3u);
    ASSERT_NE (lv2Library, nullptr) << dlerror();

    const tarvo::test::Watchdog watchdog (std::string ("teardown stress ") + c.name, std::chrono::seconds (120));

    // Keeps the plug-in's message thread dispatching refreshes the whole time.
    std::atomic<bool> stop{ false }, busyStarted{ false }, busyValid{ true };
    std::atomic<int> busyBlocks{ 0 };
    std::thread busy;
    if (c.neighbour == Neighbour::busyInstance)
    {
        busy = std::thread (
            [&]
            {
                auto instance = create (c);
                busyValid = instance->isValid();
                busyStarted = true;
                for (int step = 0; busyValid && ! stop.load(); ++step, ++busyBlocks)
                    instance->automate (step);
            });
        while (! busyStarted.load())
            std::this_thread::yield();
    }

    // The round count, or as many rounds as fit in the time a slow machine gives this case.
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + roundTimeBudget;
    int completed = 0, invalid = 0;
    std::thread host (
        [&]
        {
            std::unique_ptr<AutomatedInstance> next;
            for (int round = 0; round < c.rounds && std::chrono::steady_clock::now() < until; ++round)
            {
                auto instance = next != nullptr ? std::move (next) : create (c);
                if (! instance->isValid())
                {
                    ++invalid;
                    continue;
                }

                for (int b = 0; b < blocksPerRound; ++b)
                {
                    if (b == blocksPerRound - 1 && c.neighbour == Neighbour::successor)
                        next = create (c);
                    instance->automate (round * blocksPerRound + b);
                }
                if (c.stateLoadedLast)
                    instance->reloadState();

                instance.reset();   // right after the last block: its refreshes are still queued or running
                ++completed;
            }
        });
    host.join();
    stop = true;
    if (busy.joinable())
        busy.join();

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::cout << completed << " rounds in " << seconds << " s\n";
    EXPECT_EQ (invalid, 0);
    EXPECT_GT (completed, 0);
    EXPECT_TRUE (busyValid.load());
    if (c.neighbour == Neighbour::busyInstance)
    {
        EXPECT_GT (busyBlocks.load(), 0);
    }
}

// clang-format off
const TeardownCase teardownCases[] = {
    { "Lv2Alone",                        Format::lv2,  Vst3Teardown::controllerFirst, Neighbour::none,         false,   100 },
    { "Lv2BesideABusyInstance",          Format::lv2,  Vst3Teardown::controllerFirst, Neighbour::busyInstance, false, 20000 },
    { "Lv2SuccessorCreatedFirst",        Format::lv2,  Vst3Teardown::controllerFirst, Neighbour::successor,    false, 20000 },
    { "Lv2StateLoadedLast",              Format::lv2,  Vst3Teardown::controllerFirst, Neighbour::busyInstance, true,  20000 },
    { "Vst3Alone",                       Format::vst3, Vst3Teardown::controllerFirst, Neighbour::none,         false,   100 },
    { "Vst3BesideABusyInstance",         Format::vst3, Vst3Teardown::controllerFirst, Neighbour::busyInstance, false, 20000 },
    { "Vst3SuccessorCreatedFirst",       Format::vst3, Vst3Teardown::controllerFirst, Neighbour::successor,    false, 20000 },
    { "Vst3StateLoadedLast",             Format::vst3, Vst3Teardown::controllerFirst, Neighbour::busyInstance, true,  20000 },
    { "Vst3ComponentFirstSuccessorCreatedFirst", Format::vst3, Vst3Teardown::componentFirst, Neighbour::successor,    false, 20000 },
    { "Vst3ComponentFirstStateLoadedLast",       Format::vst3, Vst3Teardown::componentFirst, Neighbour::busyInstance, true,  20000 },
};
// clang-format on

INSTANTIATE_TEST_SUITE_P (Rounds, TeardownStress, ::testing::ValuesIn (teardownCases), caseName);
}   // namespace
