#pragma once

#include <juce_core/juce_core.h>

namespace morvish
{
/** An envelope shape: breakpoints (times as fractions of the table, levels, one curve per segment), its
    mode switches, and the table rendered from them. One element of the state document each. */
class EnvelopeStages
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void envelopeChanged (EnvelopeStages&) = 0;
    };

    explicit EnvelopeStages (const juce::String& envelopeName, int numTablePoints = 0);

    /** A new element tagged with name; the caller owns it. */
    juce::XmlElement* createXml() const;
    /** Reads the root's child tagged name (ignoring case); without one nothing changes. */
    void loadFrom (const juce::XmlElement& root);
    /** Renders tableSize points from the breakpoints into table. */
    void render();

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

    juce::String name;
    bool modeIs2or3 = false;
    bool modeIs3 = false;
    int mode = 0;
    int polarity = 0;
    int grid = 0;
    int trigger = 0;
    juce::String presetName;
    int source = 0;
    int tableSize = 0;
    int loopStart = 0;
    int loopEnd = 0;
    juce::Array<float> table;
    bool renderTable = false;
    juce::Array<Listener*> listeners;
    bool sustainOn = false;
    juce::Array<float> times;
    juce::Array<float> amps;
    juce::Array<int> curveTypes;
    juce::Array<float> curves;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeStages)
};

}   // namespace morvish
