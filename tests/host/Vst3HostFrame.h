#pragma once

// The host's side of a plug-in view on Linux: the frame an attached view talks to, and the host's run loop
// that JUCE's VST3 wrapper hands its file descriptors to once the view is attached. From then on the
// plug-in's messages are delivered by dispatch(), and the thread that calls it is the plug-in's message
// thread, as a host's GUI thread is.

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace tarvo::test
{
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")

class Vst3HostFrame : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    virtual ~Vst3HostFrame() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    // Owned by the test: counted, never deleted.
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }
    Steinberg::uint32 PLUGIN_API release() override { return --refs; }

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    /** Calls the handler of every descriptor that is readable now and every timer that is due; returns
        without waiting. */
    void dispatch();
    int getNumEventHandlers() const;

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
        juce::uint32 interval, due;
    };

    bool isRegistered (const EventHandler& handler) const;
    bool isTimerRegistered (Steinberg::Linux::ITimerHandler* handler) const;

    // The plug-in registers from whichever thread changes its descriptors.
    mutable std::mutex lock;
    std::vector<EventHandler> eventHandlers;
    std::vector<Timer> timers;
    std::atomic<Steinberg::uint32> refs{ 1 };
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

}   // namespace tarvo::test
