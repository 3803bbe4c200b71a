/*
 * Saves and restores a wavetable in one of two forms, chosen by isTable. A table slot writes a
 * child element with its floats in base-64, and loads it through decodeBase64Block and loadTable
 * before telling the listeners. Any other slot writes its path as a root attribute, and on loading
 * turns that into a file with resolveInside and hands it to loadFile.
 */
#include "state/WavetableSlot.h"

#include "state/ListenerCalls.h"
#include "state/StateText.h"

#include <cstring>

namespace morvish
{
WavetableSlot::WavetableSlot (const juce::String& slotName, bool embedsTable, bool alwaysFromExpansions)
    : name (slotName), isTable (embedsTable), fromExpansions (alwaysFromExpansions)
{
}

void WavetableSlot::loadFile (const juce::File&, bool) {}

void WavetableSlot::loadTable (const void* bytes, int numFloats)
{
    // A negative count gives an empty table. Assigning may move the buffer, so pointers taken from
    // data earlier become invalid and data is set again below.
    storage.assign ((size_t) juce::jmax (0, numFloats), 0.0f);
    if (! storage.empty())
        std::memcpy (storage.data(), bytes, storage.size() * sizeof (float));

    data = storage.data();
    size = (int) storage.size();
}

juce::XmlElement* WavetableSlot::createXml() const
{
    auto* xml = new juce::XmlElement (name);
    // Null data or a negative size is written as an empty table.
    const auto numFloats = data != nullptr ? juce::jmax (0, size) : 0;
    xml->setAttribute ("size", numFloats);
    xml->setAttribute ("name", tableName);
    // The floats are stored as their raw bytes in memory order, which loadTable copies straight
    // back.
    xml->setAttribute ("wavetable", juce::MemoryBlock (data, (size_t) numFloats * sizeof (float)).toBase64Encoding());
    return xml;
}

void WavetableSlot::writeTo (juce::XmlElement& root) const
{
    // The root takes ownership of the new element.
    if (isTable)
        root.addChildElement (createXml());
    else
        root.setAttribute (name, path);
}

juce::File WavetableSlot::resolveInside (const juce::File& folder, const juce::String& documentPath)
{
    // Only plain relative paths: no root, no drive, no home folder, no "." or ".." step, no empty step.
    // The file is then built by joining text, never by JUCE's path clean-up, which is quadratic in the
    // number of "." steps, nor checked with File::isAChildOf, which recurses once per step.
    const auto text = documentPath.replaceCharacter ('\\', '/');
    if (text.isEmpty())
        return folder;

    const bool absolute = text.startsWithChar ('/') || text.startsWithChar ('~') || juce::File::isAbsolutePath (text) ||
                          (text.length() >= 2 && text[1] == ':');
    if (absolute)
        return {};

    const auto* bytes = text.toRawUTF8();
    const auto* textEnd = bytes + text.getNumBytesAsUTF8();

    // The loop also runs with step equal to textEnd, so a trailing slash shows up as an empty step
    // and "a/" is refused.
    for (auto* step = bytes; step <= textEnd;)
    {
        auto* stepEnd = step;
        while (stepEnd < textEnd && *stepEnd != '/')
            ++stepEnd;

        const auto length = stepEnd - step;
        // The first and last characters suffice for one or two characters: "." and ".." are
        // refused, ".a" and "..." are not.
        if (length == 0 || (length <= 2 && step[0] == '.' && step[length - 1] == '.'))
            return {};

        step = stepEnd + 1;
    }

    const auto base = folder.getFullPathName() + juce::File::getSeparatorString();
    const juce::File file (base + text.replaceCharacter ('/', juce::File::getSeparatorChar()));
    // base ends with a separator, so a sibling folder whose name merely begins the same cannot
    // match.
    return file.getFullPathName().startsWith (base) ? file : juce::File();
}

void WavetableSlot::loadFrom (const juce::XmlElement& root, const juce::File& productFolder, bool preferExpansionFolder)
{
    if (isTable)
    {
        auto* xml = findChildIgnoringCase (root, name);
        if (xml == nullptr)
            return;

        juce::MemoryBlock bytes;
        // A failed decode leaves the previous table and name in place and tells nobody.
        if (! decodeBase64Block (xml->getStringAttribute ("wavetable"), bytes))
            return;

        // "size" is outside input: never more floats than the decoded bytes hold.
        const auto numFloats =
            juce::jlimit (0, (int) (bytes.getSize() / sizeof (float)), readIntAttribute (*xml, "size", 0));
        // Set before the virtual loadTable, so an override sees the new name. bytes is freed on
        // return, so an override must copy what it keeps.
        tableName = xml->getStringAttribute ("name");
        loadTable (bytes.getData(), numFloats);
        callNewestFirst (listeners, [this] (Listener& l) { l.wavetableChanged (this); });
        return;
    }

    const auto folderName = (fromExpansions || preferExpansionFolder) ? "Expansions" : "LFOs";
    const auto file = resolveInside (productFolder.getChildFile (folderName), root.getStringAttribute (name));

    // An absent attribute reads as an empty path, so loadFile can be given the folder itself.
    if (file != juce::File())
        loadFile (file, fromExpansions);
}

}   // namespace morvish
