/*
 * Keeps the matrix rows in step with the document and the listeners. Loading and editing both hold
 * the processor's callback lock, also while they call the listeners, so a listener has to return
 * quickly. rowChanged carries false from a load and true from an edit; rowUpdated follows only an
 * edit.
 */
#include "state/ModulationMatrixState.h"

#include "state/ListenerCalls.h"
#include "state/SerialiseDouble.h"
#include "state/StateText.h"

namespace morvish
{
namespace
{
juce::String rowAttribute (int row, const char* suffix) { return "Row" + juce::String (row) + suffix; }

const juce::String nothingChosen{ "---" };
}   // namespace

ModulationMatrixState::ModulationMatrixState (juce::AudioProcessor& owner, int numberOfRows)
    : processor (owner), numRows (numberOfRows)
{
    for (int i = 0; i < numberOfRows; ++i)
    {
        auto* row = rows.add (new ModulationRow());
        row->index = i;
    }
}

juce::XmlElement* ModulationMatrixState::getStateAsXml() const
{
    auto* xml = new juce::XmlElement ("Matrix");

    for (int i = 0; i < numUsableRows(); ++i)
    {
        const auto& row = *rows.getUnchecked (i);
        xml->setAttribute (rowAttribute (i, "source"), row.source);
        xml->setAttribute (rowAttribute (i, "sourceName"), row.sourceName);
        xml->setAttribute (rowAttribute (i, "dest"), row.dest);
        xml->setAttribute (rowAttribute (i, "destName"), row.destName);
        xml->setAttribute (rowAttribute (i, "enabled"), row.enabled ? 1 : 0);
        xml->setAttribute (rowAttribute (i, "modAmt"), serialiseDouble ((double) row.modAmt));
        // Written but not read back: the row's position decides it.
        xml->setAttribute (rowAttribute (i, "index"), row.index);
    }

    return xml;
}

void ModulationMatrixState::loadFrom (const juce::XmlElement& root)
{
    // The lock is re-entrant, so a caller that already holds it can load without blocking itself.
    const juce::ScopedLock lock (processor.getCallbackLock());

    if (auto* xml = findChildIgnoringCase (root, "Matrix"))
    {
        readRows (*xml);
    }
    else
    {
        // Reading the rows' own values back leaves them as they are, while the listeners get the
        // same calls as for a stored matrix.
        std::unique_ptr<juce::XmlElement> own (getStateAsXml());
        readRows (*own);
    }
}

void ModulationMatrixState::readRows (const juce::XmlElement& xml)
{
    callNewestFirst (listeners, [] (Listener& l) { l.matrixAboutToLoad(); });

    for (int i = 0; i < numUsableRows(); ++i)
    {
        auto* row = rows.getUnchecked (i);
        // The present value is the fallback, so an attribute the document lacks leaves its field
        // alone.
        row->source = readIntAttribute (xml, rowAttribute (i, "source"), row->source);
        row->sourceName = xml.getStringAttribute (rowAttribute (i, "sourceName"), row->sourceName);
        row->dest = readIntAttribute (xml, rowAttribute (i, "dest"), row->dest);
        row->destName = xml.getStringAttribute (rowAttribute (i, "destName"), row->destName);
        row->enabled = xml.getBoolAttribute (rowAttribute (i, "enabled"), row->enabled);
        row->modAmt = (float) readRealAttribute (xml, rowAttribute (i, "modAmt"), (double) row->modAmt);

        callNewestFirst (listeners, [row] (Listener& l) { l.rowChanged (row, false); });
    }
}

void ModulationMatrixState::setRow (int row, int source, int dest, juce::String sourceName, juce::String destName)
{
    const juce::ScopedLock lock (processor.getCallbackLock());

    auto* r = rows[row];
    if (r == nullptr)
        return;

    // Two chosen names switch the row on; no destination switches it off and zeroes both numbers.
    // A destination without a source takes neither branch: enabled, dest and source stay and only
    // the names change.
    if (destName != nothingChosen && sourceName != nothingChosen)
    {
        r->enabled = true;
        r->dest = dest;
        r->source = source;
    }
    else if (destName == nothingChosen)
    {
        r->enabled = false;
        r->dest = 0;
        r->source = 0;
    }

    r->index = row;
    r->sourceName = sourceName;
    r->destName = destName;

    // Looked up after the row has its new values: if rows 0 and 1 use source 3 and a call with
    // source 3 clears row 1, row 0 still makes this true. A source below 1 counts as not in use.
    bool sourceInUse = false;
    if (source >= 1)
        for (int i = 0; i < numUsableRows(); ++i)
            sourceInUse = sourceInUse || rows.getUnchecked (i)->source == source;

    const auto enabled = r->enabled;
    callNewestFirst (listeners, [=] (Listener& l) { l.sourceAssigned (source, sourceInUse, enabled); });
    callNewestFirst (listeners, [r] (Listener& l) { l.rowChanged (r, true); });
    callNewestFirst (listeners, [r] (Listener& l) { l.rowUpdated (r); });

    // Stored after the calls, so listeners still see the previous request.
    r->requestedDest = dest;
}

// Takes the row out of use: dest becomes 0 and enabled false, while the source and its name stay.
// sourceAssigned is not called.
void ModulationMatrixState::setDestinationForRow (int row, int, juce::String destName)
{
    const juce::ScopedLock lock (processor.getCallbackLock());

    auto* r = rows[row];
    if (r == nullptr)
        return;

    r->dest = 0;
    r->destName = destName;
    r->index = row;
    r->enabled = false;

    callNewestFirst (listeners, [r] (Listener& l) { l.rowChanged (r, true); });
    callNewestFirst (listeners, [r] (Listener& l) { l.rowUpdated (r); });

    r->requestedDest = 0;
}

}   // namespace morvish
