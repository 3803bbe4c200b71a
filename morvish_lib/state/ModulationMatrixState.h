#pragma once

#include "state/ModulationRow.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvish
{
/** The rows of a modulation matrix. Every change of the rows happens under the processor's callback
    lock, so the audio thread never sees a row half changed. */
class ModulationMatrixState
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void rowChanged (ModulationRow*, bool) {}
        virtual void sourceAssigned (int source, bool sourceInUse, bool rowEnabled)
        {
            juce::ignoreUnused (source, sourceInUse, rowEnabled);
        }
        virtual void matrixAboutToLoad() {}
        virtual void rowUpdated (ModulationRow*) {}
    };

    ModulationMatrixState (juce::AudioProcessor& owner, int numberOfRows);

    /** A new "Matrix" element; the caller owns it. */
    juce::XmlElement* getStateAsXml() const;
    /** Reads the root's "Matrix" child; without one every row keeps its values, listeners are still told. */
    void loadFrom (const juce::XmlElement& root);

    /** A row index outside the rows changes nothing and tells nobody. */
    void setRow (int row, int source, int dest, juce::String sourceName, juce::String destName);
    void setDestinationForRow (int row, int n, juce::String destName);

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

    juce::AudioProcessor& processor;
    juce::Array<Listener*> listeners;
    juce::OwnedArray<ModulationRow> rows;
    int numRows = 0;

private:
    /** Rows that are both counted by numRows and present. */
    int numUsableRows() const noexcept { return juce::jlimit (0, rows.size(), numRows); }
    void readRows (const juce::XmlElement& xml);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationMatrixState)
};

}   // namespace morvish
