/*
 * Keeps a list of descriptor handlers and a list of timers, which a view fills through the run
 * loop interface and dispatch() serves on each call. dispatch() takes what it needs under the
 * lock, then polls and calls back without it, so a callback can register or unregister. Just
 * before a callback it checks the live list again, because an earlier callback may have removed
 * that entry.
 */
#include "host/Vst3HostFrame.h"

#include <poll.h>

#include <algorithm>

using namespace Steinberg;

namespace tarvo::test
{
tresult PLUGIN_API Vst3HostFrame::queryInterface (const TUID queried, void** obj)
{
    // Both base interfaces derive from FUnknown, so a direct cast to it would be ambiguous. The
    // IPlugFrame side answers for both ids, which gives one stable FUnknown pointer, and the
    // caller owes a release() for it.
    if (FUnknownPrivate::iidEqual (queried, IPlugFrame::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid))
    {
        addRef();
        *obj = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual (queried, Linux::IRunLoop::iid))
    {
        addRef();
        *obj = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API Vst3HostFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;
    if (onResize)
        onResize (newSize->getWidth(), newSize->getHeight());
    return view->onSize (newSize);
}

tresult PLUGIN_API Vst3HostFrame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;
    const std::lock_guard<std::mutex> guard (lock);
    eventHandlers.push_back ({ handler, fd });
    return kResultTrue;
}

tresult PLUGIN_API Vst3HostFrame::unregisterEventHandler (Linux::IEventHandler* handler)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Drops every descriptor registered for this handler; an unknown handler still gets
    // kResultTrue.
    eventHandlers.erase (std::remove_if (eventHandlers.begin(), eventHandlers.end(),
                                         [handler] (const EventHandler& h) { return h.handler == handler; }),
                         eventHandlers.end());
    return kResultTrue;
}

tresult PLUGIN_API Vst3HostFrame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr)
        return kInvalidArgument;
    // An interval of 0 is raised to 1 ms, and the first call falls one whole interval after
    // registration.
    const auto interval = (juce::uint32) juce::jmax ((Linux::TimerInterval) 1, milliseconds);
    const std::lock_guard<std::mutex> guard (lock);
    timers.push_back ({ handler, interval, juce::Time::getMillisecondCounter() + interval });
    return kResultTrue;
}

tresult PLUGIN_API Vst3HostFrame::unregisterTimer (Linux::ITimerHandler* handler)
{
    const std::lock_guard<std::mutex> guard (lock);
    timers.erase (
        std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }),
        timers.end());
    return kResultTrue;
}

void Vst3HostFrame::dispatch()
{
    // Handlers unregister from inside callbacks: each pass polls a copy and calls only those still registered.
    std::vector<EventHandler> handlers;
    std::vector<Linux::ITimerHandler*> dueTimers;
    {
        const std::lock_guard<std::mutex> guard (lock);
        handlers = eventHandlers;
        const auto now = juce::Time::getMillisecondCounter();
        for (auto& timer : timers)
        {
            // The signed difference survives the wrap of the 32-bit millisecond counter: with due
            // = 4294967280 and now = 5 it is 21, so the timer is due.
            if ((juce::int32) (now - timer.due) >= 0)
            {
                // Counting from now rather than from the old due time means missed ticks are not
                // made up: interval 10, due 100, dispatched at 137 gives one call and a next due
                // time of 147.
                timer.due = now + timer.interval;
                dueTimers.push_back (timer.handler);
            }
        }
    }

    std::vector<pollfd> fds;
    for (const auto& h : handlers)
        fds.push_back ({ h.fd, POLLIN, 0 });
    // fds[i] belongs to handlers[i]. Hang-ups and errors are reported without being requested, and
    // they are passed on too so that the handler can notice them.
    if (! fds.empty() && poll (fds.data(), (nfds_t) fds.size(), 0) > 0)
        for (size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isRegistered (handlers[i]))
                handlers[i].handler->onFDIsSet (handlers[i].fd);

    for (auto* timer : dueTimers)
        if (isTimerRegistered (timer))
            timer->onTimer();
}

bool Vst3HostFrame::isRegistered (const EventHandler& handler) const
{
    const std::lock_guard<std::mutex> guard (lock);
    // The descriptor must match as well, since one handler can be registered for several.
    return std::any_of (eventHandlers.begin(), eventHandlers.end(),
                        [&] (const EventHandler& h) { return h.handler == handler.handler && h.fd == handler.fd; });
}

bool Vst3HostFrame::isTimerRegistered (Linux::ITimerHandler* handler) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return std::any_of (timers.begin(), timers.end(), [&] (const Timer& t) { return t.handler == handler; });
}

int Vst3HostFrame::getNumEventHandlers() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) eventHandlers.size();
}

}   // namespace tarvo::test
