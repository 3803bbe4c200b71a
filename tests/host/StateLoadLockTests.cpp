// State loads as a host that guards its engine with one non-recursive lock performs them: the lock is held
// around the component's setState and the controller's setComponentState, and the host's component handler
// takes the same lock in restartComponent, performEdit, beginEdit and endEdit (Ardour 7.3 does this; it
// freezes when the plug-in calls back into the handler from inside the load). Every factory preset and a
// saved project are loaded on the plug-in's message thread (the host's GUI thread, once the editor is
// attached to the host's run loop) and on a host thread. The plug-in must not call the handler while the
// load holds the lock, and must still tell the host afterwards that the values changed.

#include "FactoryPresets.h"
#include "host/Vst3HostFrame.h"
#include "host/Vst3PresetFile.h"
#include "host/Vst3TestHost.h"
#include "support/DisplayLock.h"
#include "support/WaitUntil.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
// Far longer than any load or callback takes: a callback still waiting then waits for a load that waits for it.
constexpr auto lockWaitLimit = std::chrono::seconds (10);

/** The host's engine lock. Taking it again on the thread that holds it is the freeze: recorded at once
    instead of blocking; a wait beyond lockWaitLimit is recorded too. */
class HostLock
{
public:
    bool lock (const std::string& caller)
    {
        if (owner.load() == std::this_thread::get_id())
        {
            record (caller + " called back into the host from inside the load, on the thread holding the lock");
            return false;
        }
        if (! mutex.try_lock_for (lockWaitLimit))
        {
            record (caller + " waited " + std::to_string (lockWaitLimit.count()) + " s for the host's lock");
            return false;
        }
        owner = std::this_thread::get_id();
        return true;
    }

    void unlock()
    {
        owner = std::thread::id();
        mutex.unlock();
    }

    std::vector<std::string> getFailures() const
    {
        const std::lock_guard<std::mutex> guard (failuresLock);
        return failures;
    }

    bool hasFailed() const { return failed.load(); }

    /** What the host loads now, for the failure messages. */
    void setLoading (const juce::String& name)
    {
        const std::lock_guard<std::mutex> guard (failuresLock);
        loading = name.toStdString();
    }

private:
    void record (const std::string& failure)
    {
        const std::lock_guard<std::mutex> guard (failuresLock);
        failures.push_back (loading + ": " + failure);
        failed = true;
    }

    std::timed_mutex mutex;
    std::atomic<std::thread::id> owner{};
    mutable std::mutex failuresLock;
    std::string loading;
    std::vector<std::string> failures;
    std::atomic<bool> failed{ false };
};

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")

/** The host's component handler: each callback takes the host's lock, as the host's engine does. */
class LockingHandler : public tarvo::test::HostObject<Vst::IComponentHandler>
{
public:
    explicit LockingHandler (HostLock& l) : hostLock (l) {}

    tresult PLUGIN_API beginEdit (Vst::ParamID) override
    {
        return underLock ("beginEdit", [this] { ++edits; });
    }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override
    {
        return underLock ("performEdit", [this] { ++edits; });
    }
    tresult PLUGIN_API endEdit (Vst::ParamID) override
    {
        return underLock ("endEdit", [this] { ++edits; });
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        return underLock ("restartComponent (" + juce::String::toHexString (flags).toStdString() + ")",
                          [this, flags]
                          {
                              if ((flags & Vst::kParamValuesChanged) != 0)
                                  ++valuesChanged;
                              if (std::this_thread::get_id() != guiThread)
                                  ++restartsOffTheGuiThread;
                          });
    }

    std::thread::id guiThread = std::this_thread::get_id();
    std::atomic<int> valuesChanged{ 0 }, edits{ 0 }, restartsOffTheGuiThread{ 0 };

private:
    template <typename Action>
    tresult underLock (const std::string& caller, Action&& action)
    {
        if (! hostLock.lock (caller))
            return kResultFalse;
        action();
        hostLock.unlock();
        return kResultOk;
    }

    HostLock& hostLock;
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

enum class LoadThread
{
    guiThread,   // the load on the GUI thread
    hostThread   // on another host thread while the GUI thread runs
};

struct LoadCase
{
    const char* name;
    LoadThread thread;
    // With the editor attached to the host's run loop the GUI thread is the plug-in's message thread, and
    // the host hears of each load through restartComponent on it. Without, the plug-in's own message thread
    // runs the queue: no restart reaches the host from there, and the host reads the values back itself.
    bool editorOpen;
};

void PrintTo (const LoadCase& c, std::ostream* os) { *os << c.name; }
std::string caseName (const testing::TestParamInfo<LoadCase>& info) { return info.param.name; }

/** A state to load and the value each parameter, by its title, shows afterwards. */
struct StateToLoad
{
    juce::String name;
    juce::MemoryBlock component;
    std::map<juce::String, double> values;
};

std::map<juce::String, double> presetValues (const FactoryPreset& preset)
{
    return { { "Amount", preset.amount }, { "Bypass", 0.0 }, { "Type", preset.getNormalisedType() } };
}

class StateLoadLock : public ::testing::TestWithParam<LoadCase>
{
protected:
    static void SetUpTestSuite()
    {
        module = std::make_unique<tarvo::test::Vst3Module> (juce::File (TARVO_VST3_BUNDLE));
        if (! module->isLoaded())
            return;

        const juce::File folder (TARVO_VST3_PRESET_DIR);
        for (const auto& preset : getFactoryPresets())
        {
            juce::MemoryBlock bytes;
            if (! folder.getChildFile (preset.name + ".vstpreset").loadFileAsData (bytes))
                continue;
            if (const auto file = tarvo::test::Vst3PresetFile::read (bytes); file && file->chunks.count ("Comp") == 1)
                states.push_back ({ preset.name, file->chunks.at ("Comp"), presetValues (preset) });
        }

        // A project: another instance's state after the host moved every parameter away from its default.
        tarvo::test::Vst3Plugin source (*module);
        if (! source.isValid() || ! source.prepare (48000.0, 64))
            return;
        const std::map<juce::String, double> projectValues{ { "Amount", 0.7 },
                                                            { "Bypass", 1.0 },
                                                            { "Type", 5.0 / 24.0 } };
        tarvo::test::ParameterChanges changes;
        for (const auto& info : source.getParameterInfos())
        {
            const auto title = tarvo::test::toJuceString (info.title);
            if ((info.flags & Vst::ParameterInfo::kIsBypass) == 0 && projectValues.count (title) == 1)
                changes.add (info.id, 0, projectValues.at (title));
        }
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        source.process (buffer, 64, &changes);
        states.push_back ({ "project", source.getComponentState(), projectValues });
    }

    static void TearDownTestSuite()
    {
        states.clear();
        module.reset();
    }

    void TearDown() override
    {
        if (view != nullptr)
        {
            view->removed();
            view->setFrame (nullptr);
        }
        view = nullptr;
        plugin.reset();
        window.reset();
        display.release();
    }

    /** The editor inside a window of the host's, on the host's run loop: from now on the GUI thread that
        calls pump() is the plug-in's message thread. */
    bool attachEditor()
    {
        display.acquire();
        window = std::make_unique<juce::Component>();
        window->setBounds (20, 20, 800, 600);
        window->addToDesktop (0);
        window->setVisible (true);

        view = owned (plugin->controller->createView (Vst::ViewType::kEditor));
        if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return false;
        view->setFrame (&frame);
        return view->attached (window->getWindowHandle(), kPlatformTypeX11EmbedWindowID) == kResultOk &&
               frame.getNumEventHandlers() > 0;
    }

    void pump()
    {
        if (view != nullptr)
            frame.dispatch();
    }

    /** The host's load: both parts of the state under the host's lock, on the case's thread. */
    void load (const juce::MemoryBlock& component)
    {
        const auto work = [this, &component]
        {
            if (! hostLock.lock ("the host's load"))
                return;
            loaded = plugin->restoreState (component);
            hostLock.unlock();
        };

        if (GetParam().thread == LoadThread::guiThread)
        {
            work();
            return;
        }

        std::atomic<bool> done{ false };
        std::thread loader (
            [&]
            {
                work();
                done = true;
            });
        EXPECT_TRUE (tarvo::test::waitUntil (
            [&]
            {
                pump();
                return done.load();
            }))
            << "the load did not return";
        loader.join();
    }

    /** The values the controller shows, by parameter title; the wrapper's own bypass as "host bypass". */
    std::map<juce::String, double> controllerValues() const
    {
        std::map<juce::String, double> values;
        for (const auto& info : plugin->getParameterInfos())
        {
            const auto title = (info.flags & Vst::ParameterInfo::kIsBypass) != 0
                                   ? juce::String ("host bypass")
                                   : tarvo::test::toJuceString (info.title);
            values[title] = plugin->controller->getParamNormalized (info.id);
        }
        return values;
    }

    static bool showsValues (const std::map<juce::String, double>& shown,
                             const std::map<juce::String, double>& expected)
    {
        for (const auto& [title, value] : expected)
            if (shown.count (title) == 0 || std::abs (shown.at (title) - value) > 1e-6)
                return false;
        return true;
    }

    static inline std::unique_ptr<tarvo::test::Vst3Module> module;
    static inline std::vector<StateToLoad> states;

    HostLock hostLock;
    LockingHandler handler{ hostLock };
    std::unique_ptr<tarvo::test::Vst3Plugin> plugin;
    tarvo::test::Vst3HostFrame frame;
    tarvo::test::DisplayLock display;
    std::unique_ptr<juce::Component> window;
    IPtr<IPlugView> view;
    bool loaded = false;
};

TEST_P (StateLoadLock, EveryPresetAndAProjectLoadWithoutCallingBackIntoTheHostsLock)
{
    ASSERT_TRUE (module->isLoaded()) << module->getError();
    ASSERT_EQ (states.size(), getFactoryPresets().size() + 1) << "the preset files or the project are missing";

    const tarvo::test::Watchdog watchdog (std::string ("state loads under the host's lock, ") + GetParam().name,
                                          std::chrono::seconds (240));
    // The host's handler from the start: the restart of the state a host hands the controller on creation
    // reaches it too, and is counted before the loads are.
    hostLock.setLoading ("the instance's own state on creation");
    plugin = std::make_unique<tarvo::test::Vst3Plugin> (*module, &handler);
    ASSERT_TRUE (plugin->isValid()) << plugin->getError();
    ASSERT_TRUE (plugin->prepare (48000.0, 256));
    if (GetParam().editorOpen)
    {
        ASSERT_TRUE (attachEditor()) << "the editor did not attach to the host's run loop";
    }
    const auto restartsBefore = handler.valuesChanged.load();
    const auto offTheGuiThreadBefore = handler.restartsOffTheGuiThread.load();

    for (size_t i = 0; i < states.size(); ++i)
    {
        const auto& state = states[i];
        SCOPED_TRACE (state.name.toStdString());
        hostLock.setLoading (state.name);
        loaded = false;
        load (state.component);
        EXPECT_TRUE (loaded);

        // The message thread tells the host after the load; a callback that found the lock held ends the wait.
        const auto restartsExpected = restartsBefore + (GetParam().editorOpen ? (int) i + 1 : 0);
        tarvo::test::waitUntil (
            [&]
            {
                pump();
                return hostLock.hasFailed() || (handler.valuesChanged.load() >= restartsExpected &&
                                                showsValues (controllerValues(), state.values));
            });
        EXPECT_GE (handler.valuesChanged.load(), restartsExpected) << "no restartComponent (kParamValuesChanged)";
        const auto shown = controllerValues();
        for (const auto& [title, value] : state.values)
            EXPECT_NEAR (shown.at (title), value, 1e-6) << title;
        EXPECT_NEAR (shown.at ("host bypass"), 0.0, 1e-6);
    }

    for (const auto& failure : hostLock.getFailures())
        ADD_FAILURE() << failure;
    // A load is no edit of the user's.
    EXPECT_EQ (handler.edits.load(), 0);
    // restartComponent only ever reaches the host on its GUI thread, the thread VST3 hosts take it on.
    EXPECT_EQ (handler.restartsOffTheGuiThread.load(), offTheGuiThreadBefore);
    if (! GetParam().editorOpen)
    {
        EXPECT_EQ (handler.valuesChanged.load(), restartsBefore);
    }
}

const LoadCase loadCases[] = {
    { "OnTheGuiThreadWithTheEditorOpen", LoadThread::guiThread, true },
    { "OnAHostThreadWithTheEditorOpen", LoadThread::hostThread, true },
    { "OnTheGuiThreadWithoutEditor", LoadThread::guiThread, false },
    { "OnAHostThreadWithoutEditor", LoadThread::hostThread, false },
};

INSTANTIATE_TEST_SUITE_P (Loads, StateLoadLock, ::testing::ValuesIn (loadCases), caseName);
}   // namespace
