#pragma once

#include <juce_events/juce_events.h>

namespace morvish
{
class ExoAudioParameter;

/** Runs, on the message thread at display rate, the control refreshes that value changes on other
    threads left due (see ExoAudioParameter). Parameters are added while the processor is built, on
    whichever thread the host builds it; the list is locked because the timer may already be running
    then. The audio thread never touches the list. */
class ControlRefreshTimer : private juce::Timer
{
public:
    ControlRefreshTimer();
    ~ControlRefreshTimer() override;

    void add (ExoAudioParameter& parameter);
    /** Message thread (or under its lock): no refresh runs from here on. */
    void stop();

    static constexpr int refreshRateHz = 30;

private:
    void timerCallback() override;

    juce::CriticalSection lock;
    juce::Array<ExoAudioParameter*> parameters;

    JUCE_DECLARE_NON_COPYABLE (ControlRefreshTimer)
};

}   // namespace morvish
