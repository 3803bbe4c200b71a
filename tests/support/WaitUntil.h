#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace tarvo::test
{
/** A deadline far beyond what any condition needs on an idle machine, so that only a real fault
    reaches it, however loaded the machine is. */
constexpr int generousDeadlineMs = 20000;

/** Runs the message loop in short slices until the condition holds or the deadline passes, and
    returns whether it held. Message thread only. */
bool waitUntil (const std::function<bool()>& condition, int deadlineMs = generousDeadlineMs);

/** Runs the message loop until everything already posted to it (async updates, callAsync, repaints
    and mouse moves queued so far) has been handled: a message posted now is handled after them. */
bool flushMessages (int deadlineMs = generousDeadlineMs);

}   // namespace tarvo::test
