#pragma once

#include <juce_core/juce_core.h>

namespace morvish
{
/** A named array of floats, carried as a comma list: hundredths as integers, or full values when
    precise. */
class FloatArrayParameter
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void floatArrayChanged (FloatArrayParameter*) = 0;
    };

    /** All values start at 0. */
    FloatArrayParameter (const juce::String& arrayName, int numValues, bool isPrecise = false);

    juce::String getAsString() const;
    /** An empty text changes nothing and tells nobody; tokens beyond length are ignored, positions without
        a token (or with a token that is not a finite number) keep their values. */
    void setFromString (juce::String text);

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

    juce::String name;
    bool precise = false;
    juce::CriticalSection lock;
    const int length;
    /** length values, inside an allocation of length + 4. */
    float* data = nullptr;
    juce::Array<Listener*> listeners;

private:
    juce::HeapBlock<float> storage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatArrayParameter)
};

}   // namespace morvish
