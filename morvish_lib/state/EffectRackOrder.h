#pragma once

#include <juce_core/juce_core.h>

namespace morvish
{
/** The order of an effect rack's slots, carried as a comma list in the root attribute named name. */
class EffectRackOrder
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void rackOrderChanged() = 0;
    };

    /** Starts as the identity order 0, 1, ..., numSlots - 1. */
    EffectRackOrder (const juce::String& rackName, int numSlots);

    void writeTo (juce::XmlElement& root) const;
    void loadFrom (const juce::XmlElement& root);

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

    juce::String name;
    juce::Array<Listener*> listeners;
    juce::Array<int, juce::CriticalSection> order;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectRackOrder)
};

}   // namespace morvish
