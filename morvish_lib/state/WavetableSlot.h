#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace morvish
{
/** A wavetable in the state document: either embedded as a table of floats, or named by a path relative
    to the product's "Expansions" or "LFOs" folder and loaded again from there. Products derive from it to
    decide what a table or a file becomes. */
class WavetableSlot
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void wavetableChanged (WavetableSlot*) = 0;
    };

    WavetableSlot (const juce::String& slotName, bool embedsTable, bool alwaysFromExpansions = false);
    virtual ~WavetableSlot() = default;

    /** A file under the product folder, named by a loaded document. The base ignores it. */
    virtual void loadFile (const juce::File& file, bool fromExpansions);
    /** numFloats floats of a loaded document's table; bytes holds at least numFloats * 4 bytes. The base
        keeps a copy, which data and size then describe. */
    virtual void loadTable (const void* bytes, int numFloats);

    /** A table slot's element; the caller owns it. */
    juce::XmlElement* createXml() const;
    void writeTo (juce::XmlElement& root) const;
    /** folder is the product folder; file-backed slots load from its "Expansions" or "LFOs" folder. */
    void loadFrom (const juce::XmlElement& root, const juce::File& productFolder, bool preferExpansionFolder);

    /** The file a document's path names inside folder (folder itself for an empty path), or none when the
        path is absolute, steps through "." or "..", or has an empty step. */
    static juce::File resolveInside (const juce::File& folder, const juce::String& documentPath);

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

    juce::String name;
    bool isTable = false;
    bool fromExpansions = false;
    juce::Array<Listener*> listeners;
    const float* data = nullptr;
    int size = 0;
    juce::String tableName;
    juce::String path;

private:
    std::vector<float> storage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableSlot)
};

}   // namespace morvish
