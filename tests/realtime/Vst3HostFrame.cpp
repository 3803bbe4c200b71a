/*
 * Plays the host's side of a plug-in view on Linux: it keeps the handlers and timers the plug-in
 * registers and calls them back from pump(). A turn serves the readable descriptors first and the
 * due timers after them. Both passes walk a copy of their list and check the live one before each
 * call, because a callback may change the registrations.
 */
#include "realtime/Vst3HostFrame.h"

#include <poll.h>

#include <algorithm>

using namespace Steinberg;

namespace tarvo::test
{
tresult PLUGIN_API Vst3HostFrame::queryInterface (const TUID queried, void** obj)
{
    if (FUnknownPrivate::iidEqual (queried, Linux::IRunLoop::iid))
    {
        addRef();
        *obj = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }
    // Both base interfaces derive from FUnknown, so a plain conversion would be ambiguous;
    // FUnknown is answered with the IPlugFrame part.
    if (FUnknownPrivate::iidEqual (queried, IPlugFrame::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid))
    {
        addRef();
        *obj = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API Vst3HostFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;

    // The host's window takes the new size first, so that the view finds the room when onSize()
    // reaches it.
    if (onResize)
        onResize (newSize->getWidth(), newSize->getHeight());
    // A host confirms the size it gave.
    view->onSize (newSize);
    return kResultTrue;
}

tresult PLUGIN_API Vst3HostFrame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;
    eventHandlers.push_back ({ handler, fd });
    return kResultTrue;
}

tresult PLUGIN_API Vst3HostFrame::unregisterEventHandler (Linux::IEventHandler* handler)
{
    // Drops every entry of the handler, since one handler may be registered for several
    // descriptors.
    const auto removed = std::remove_if (eventHandlers.begin(), eventHandlers.end(),
                                         [handler] (const EventHandler& entry) { return entry.handler == handler; });
    if (removed == eventHandlers.end())
        return kResultFalse;
    eventHandlers.erase (removed, eventHandlers.end());
    return kResultTrue;
}

tresult PLUGIN_API Vst3HostFrame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr)
        return kInvalidArgument;
    // At least 1 ms: an interval of 0 would make the timer due at every turn.
    const auto interval = (juce::uint32) std::max<Linux::TimerInterval> (1, milliseconds);
    timers.push_back ({ handler, interval, juce::Time::getMillisecondCounter() + interval });
    return kResultTrue;
}

tresult PLUGIN_API Vst3HostFrame::unregisterTimer (Linux::ITimerHandler* handler)
{
    const auto removed = std::remove_if (timers.begin(), timers.end(),
                                         [handler] (const Timer& entry) { return entry.handler == handler; });
    if (removed == timers.end())
        return kResultFalse;
    timers.erase (removed, timers.end());
    return kResultTrue;
}

bool Vst3HostFrame::isRegistered (const EventHandler& entry) const
{
    return std::any_of (eventHandlers.begin(), eventHandlers.end(),
                        [&entry] (const EventHandler& other)
                        { return other.handler == entry.handler && other.fd == entry.fd; });
}

void Vst3HostFrame::pump()
{
    // A copy: a handler may register and unregister descriptors while it runs.
    const auto handlers = eventHandlers;
    std::vector<pollfd> fds;
    for (const auto& entry : handlers)
        fds.push_back ({ entry.fd, POLLIN, 0 });

    // The timeout of 0 only asks for the present state, so a turn does not wait for a descriptor.
    // POLLHUP and POLLERR are reported without being requested.
    if (! fds.empty() && poll (fds.data(), (nfds_t) fds.size(), 0) > 0)
        for (size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isRegistered (handlers[i]))
                handlers[i].handler->onFDIsSet (handlers[i].fd);

    fireDueTimers();
}

void Vst3HostFrame::fireDueTimers()
{
    const auto now = juce::Time::getMillisecondCounter();
    const auto due = timers;
    for (const auto& timer : due)
    {
        // Looked up again: an earlier timer may have unregistered this one.
        const auto current = std::find_if (timers.begin(), timers.end(),
                                           [&timer] (const Timer& entry) { return entry.handler == timer.handler; });
        // The signed difference survives the wrap of the 32-bit millisecond counter: with now at 5
        // and dueMs at 4294967290 it is 11, so the timer is due.
        if (current == timers.end() || (juce::int32) (now - current->dueMs) < 0)
            continue;

        // Set before the callback, which may change timers and leave current dangling. Counting
        // from now means that a late timer fires once and does not catch up.
        current->dueMs = now + current->intervalMs;
        timer.handler->onTimer();
    }
}

}   // namespace tarvo::test
