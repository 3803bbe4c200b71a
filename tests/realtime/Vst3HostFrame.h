#pragma once

#include "host/Vst3TestHost.h"

#include <functional>
#include <vector>

namespace tarvo::test
{
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")

/** The frame a host gives a plug-in's view on Linux, with the host's UI run loop: the plug-in registers the
    file descriptors of its message queue and X connection here, and the host calls it back when they are
    readable. Once a view is attached to it, the thread that calls pump() is the plug-in's message thread.
    The test owns it: reference counting is kept but never deletes. */
class Vst3HostFrame : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    virtual ~Vst3HostFrame() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }
    Steinberg::uint32 PLUGIN_API release() override { return --refs; }

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    /** One turn of the host's UI loop: calls the handlers of the descriptors readable now and the timers due. */
    void pump();
    size_t getNumEventHandlers() const noexcept { return eventHandlers.size(); }

    /** Called with the size a view asks for, before the view is told it has it. */
    std::function<void (int width, int height)> onResize;

private:
    struct EventHandler
    {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        juce::uint32 intervalMs, dueMs;
    };

    bool isRegistered (const EventHandler& entry) const;
    void fireDueTimers();

    std::vector<EventHandler> eventHandlers;
    std::vector<Timer> timers;
    std::atomic<Steinberg::uint32> refs{ 1 };
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

}   // namespace tarvo::test
