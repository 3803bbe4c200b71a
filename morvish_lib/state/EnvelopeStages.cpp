/*
 * Holds an envelope's breakpoints and mode switches, carries them to and from one child element of
 * the state document, and renders them into a table of levels. A load replaces the lists, tells
 * the listeners and then renders if renderTable is set. After a direct edit of the lists the table
 * stays as it was until render is called.
 */
#include "state/EnvelopeStages.h"

#include "state/ListenerCalls.h"
#include "state/StateText.h"

#include <cmath>

namespace morvish
{
EnvelopeStages::EnvelopeStages (const juce::String& envelopeName, int numTablePoints)
    : name (envelopeName), tableSize (numTablePoints)
{
}

juce::XmlElement* EnvelopeStages::createXml() const
{
    auto* xml = new juce::XmlElement (name);
    xml->setAttribute ("LoopStart", loopStart);
    xml->setAttribute ("LoopEnd", loopEnd);
    xml->setAttribute ("SustainOn", sustainOn ? 1 : 0);
    xml->setAttribute ("Polarity", polarity);
    xml->setAttribute ("Mode", mode);
    xml->setAttribute ("Grid", grid);
    xml->setAttribute ("Trigger", trigger);
    xml->setAttribute ("PresetName", presetName);
    xml->setAttribute ("times", realListToText (times));
    xml->setAttribute ("amps", realListToText (amps));
    xml->setAttribute ("curveTypes", intListToText (curveTypes));
    xml->setAttribute ("curves", realListToText (curves));
    xml->setAttribute ("Source", source);
    return xml;
}

void EnvelopeStages::loadFrom (const juce::XmlElement& root)
{
    auto* xml = findChildIgnoringCase (root, name);
    if (xml == nullptr)
        return;

    times.clearQuick();
    amps.clearQuick();
    curveTypes.clearQuick();
    curves.clearQuick();

    loopStart = readIntAttribute (*xml, "LoopStart", 0);
    loopEnd = readIntAttribute (*xml, "LoopEnd", 0);
    sustainOn = xml->getBoolAttribute ("SustainOn", false);
    polarity = readIntAttribute (*xml, "Polarity", 0);
    mode = readIntAttribute (*xml, "Mode", 0);
    grid = readIntAttribute (*xml, "Grid", 0);
    trigger = readIntAttribute (*xml, "Trigger", 0);
    // Kept when the attribute is absent, so a document without it does not blank the name.
    if (xml->hasAttribute ("PresetName"))
        presetName = xml->getStringAttribute ("PresetName");
    source = readIntAttribute (*xml, "Source", 0);

    parseRealList (xml->getStringAttribute ("times"), times);
    parseRealList (xml->getStringAttribute ("amps"), amps);
    parseRealList (xml->getStringAttribute ("curves"), curves);
    parseIntList (xml->getStringAttribute ("curveTypes"), curveTypes);

    // A mode from 0 to 3 overrides the SustainOn just read: mode 2 sets sustainOn and modeIs2or3
    // and clears modeIs3. With another mode SustainOn counts and the two flags keep their former
    // values.
    if (mode >= 0 && mode <= 3)
    {
        sustainOn = (mode == 1 || mode == 2);
        modeIs2or3 = (mode == 2 || mode == 3);
        modeIs3 = (mode == 3);
    }

    // Listeners see the new breakpoints but still the old table, as rendering follows.
    callNewestFirst (listeners, [this] (Listener& l) { l.envelopeChanged (*this); });

    if (renderTable)
        render();
}

void EnvelopeStages::render()
{
    table.clearQuick();
    const auto n = tableSize;
    if (n <= 0)
        return;

    table.ensureStorageAllocated (n);
    const auto numPoints = (float) n;

    // A segment s needs times[s + 1], amps[s + 1] and curves[s]; without them the shape ends there.
    auto hasSegment = [this] (int s) { return s + 1 < times.size() && s + 1 < amps.size() && s < curves.size(); };

    if (! hasSegment (0))
    {
        // Fewer breakpoints than one segment needs: a flat table at the first level there is.
        table.insertMultiple (0, amps.isEmpty() ? 0.0f : amps.getUnchecked (0), n);
        return;
    }

    int s = 0;
    float pos = 0.0f;
    float y0 = amps.getUnchecked (0);
    float delta = amps.getUnchecked (1) - amps.getUnchecked (0);
    // With 100 points, times 0, 0.25, 1 give segments of 25 and 75 points. The minimum of 1 keeps
    // 1 / len finite when breakpoints coincide.
    float len = juce::jmax (1.0f, times.getUnchecked (1) * numPoints);
    float curve = curves.getUnchecked (0);

    for (int i = 0; i < n; ++i)
    {
        // c is the share of delta reached halfway through the segment: curve 0.5 gives k = -1 and
        // a straight line, curve 0.25 gives 0.75 at x = 0.5. Staying below 1 keeps k from being 0,
        // which would make the first point 0 / 0; staying above 0 keeps 1 / c finite.
        auto c = juce::jmin (1.0f - curve, 0.999f);
        c = juce::jmax (c, 0.005f);
        const auto k = 1.0f - 1.0f / c;
        const auto x = pos * (1.0f / len);
        auto v = y0 + (x / ((x - 1.0f) * k + x)) * delta;

        // Past the last breakpoint x grows beyond 1 and can meet the curve's pole.
        if (! std::isfinite (v))
            v = table.isEmpty() ? y0 : table.getLast();
        pos = pos + 1.0f;

        if (pos >= len)
        {
            const auto next = s + 1;
            // With no further segment the values stay and pos grows on, so the last curve fills
            // the remaining points.
            if (next < times.size() - 1 && hasSegment (next))
            {
                y0 = amps.getUnchecked (next);
                delta = amps.getUnchecked (next + 1) - amps.getUnchecked (next);
                len = juce::jmax (1.0f,
                                  times.getUnchecked (next + 1) * numPoints - times.getUnchecked (next) * numPoints);
                curve = curves.getUnchecked (next);
                pos = 0.0f;
            }
            s = next;
        }

        table.add (v);
    }
}

}   // namespace morvish
