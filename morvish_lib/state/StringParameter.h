#pragma once

#include <juce_core/juce_core.h>

namespace morvish
{
/** A named string value of the registry, written into the state document as a root attribute. */
class StringParameter
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void stringParameterChanged (juce::String name, juce::String value) = 0;
    };

    StringParameter (const juce::String& itemName, const juce::String& initialValue)
        : name (itemName), value (initialValue), defaultValue (initialValue), identifier (itemName)
    {
    }

    juce::Array<Listener*> listeners;
    juce::String name;
    juce::String value;
    juce::String defaultValue;
    juce::Identifier identifier;
};

}   // namespace morvish
