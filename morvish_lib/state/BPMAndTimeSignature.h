#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace morvish
{
/** A tempo and time signature for the framework. Whatever stores new values raises changed; the
    message thread tells the listeners within 250 ms. */
class BPMAndTimeSignature : public juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void tempoChanged (double bpm, int b, int a) = 0;
    };

    BPMAndTimeSignature();
    ~BPMAndTimeSignature() override;

    void timerCallback() override;

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

    juce::Array<Listener*> listeners;
    double bpm = 120.0;
    double inverseBpm = 1.0 / 120.0;
    int signatureA = 4;
    int signatureB = 4;
    /** Raised by the writer of new values, possibly on another thread. */
    std::atomic<bool> changed{ false };

    static constexpr int timerPeriodMs = 250;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BPMAndTimeSignature)
};

}   // namespace morvish
