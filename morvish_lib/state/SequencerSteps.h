#pragma once

#include "state/SequencerStep.h"

#include <juce_core/juce_core.h>

namespace morvish
{
/** The step sequencer's pattern and settings: the "SeqPreset" section of every state document. */
class SequencerSteps
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sequencerChanged() = 0;
    };

    SequencerSteps() = default;

    /** A new "SeqPreset" element; sets version to 2 first. The caller owns it. */
    juce::XmlElement* createXml();
    /** Reads the root's "SeqPreset" child; without one nothing changes and nobody is told. */
    void loadFrom (const juce::XmlElement& root);
    /** The same with the steps already read by readSteps (root's own): the list is the part of a load
        whose time grows with the document, so a host load reads it before it takes the callback lock.
        Afterwards steps holds the previous steps, for the caller to delete outside the lock. */
    void loadFrom (const juce::XmlElement& root, juce::OwnedArray<SequencerStep>& steps);
    /** The steps of the root's "SeqPreset" list, as loadFrom reads them; touches no member. */
    static juce::OwnedArray<SequencerStep> readSteps (const juce::XmlElement& root);

    void addStep (int intA, int intB, float value, bool flag);

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

    juce::OwnedArray<SequencerStep> steps;
    int arpMode = 0;
    int numSteps = 16;
    double speed = 0.0;
    juce::String name{ "---" };
    bool human = false;
    int version = 2;
    juce::Array<Listener*> listeners;
    /** Guards steps. */
    juce::CriticalSection lock;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerSteps)
};

}   // namespace morvish
