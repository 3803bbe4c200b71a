/*
 * Polls the registered parameters 30 times a second and lets each run its own due refresh while
 * the list is locked.
 */
#include "parameters/ControlRefreshTimer.h"

#include "parameters/ExoAudioParameter.h"

namespace morvish
{
ControlRefreshTimer::ControlRefreshTimer() { startTimerHz (refreshRateHz); }

ControlRefreshTimer::~ControlRefreshTimer() { stopTimer(); }

void ControlRefreshTimer::add (ExoAudioParameter& parameter)
{
    const juce::ScopedLock scope (lock);
    parameters.addIfNotAlreadyThere (&parameter);
}

void ControlRefreshTimer::stop()
{
    // The timer goes first; then whatever refresh is already flagged or posted is dropped.
    stopTimer();
    const juce::ScopedLock scope (lock);
    for (auto* parameter : parameters)
        parameter->cancelRefresh();
}

void ControlRefreshTimer::timerCallback()
{
    const juce::ScopedLock scope (lock);
    for (auto* parameter : parameters)
        parameter->refreshIfDue();
}

}   // namespace morvish
