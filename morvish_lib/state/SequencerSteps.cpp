/*
 * Writes the sequencer's pattern and settings as a "SeqPreset" element and reads them back. A load
 * has two stages: the static readSteps turns the list text into step objects without touching the
 * instance, then the two-argument loadFrom swaps them in under the lock, reads the settings and
 * tells the listeners. The lock covers the step list alone; the other fields are read and written
 * outside it.
 */
#include "state/SequencerSteps.h"

#include "state/ListenerCalls.h"
#include "state/SerialiseDouble.h"
#include "state/StateText.h"

#include <vector>

namespace morvish
{
juce::XmlElement* SequencerSteps::createXml()
{
    version = 2;

    // A stream, not a String: appending to a String measures it each time, so a long list took time
    // growing with the square of its length.
    juce::MemoryOutputStream seq;
    {
        const juce::ScopedLock sl (lock);
        for (auto* step : steps)
        {
            if (seq.getDataSize() > 0)
                seq << ",";
            // A step with intA 3, intB 7, value 0.5 and flag set becomes "3,7,0.50000,1". Value is
            // rounded to five decimals.
            seq << step->intA << "," << step->intB << "," << juce::String (step->value, 5) << ","
                << (step->flag ? "1" : "0");
        }
    }

    auto* xml = new juce::XmlElement ("SeqPreset");
    xml->setAttribute ("Version", 2);
    xml->setAttribute ("Seq", seq.toUTF8());
    xml->setAttribute ("Speed", serialiseDouble (speed));
    xml->setAttribute ("Steps", numSteps);
    xml->setAttribute ("ArpMode", arpMode);
    xml->setAttribute ("Name", name);
    xml->setAttribute ("Human", human ? 1 : 0);
    return xml;
}

void SequencerSteps::loadFrom (const juce::XmlElement& root)
{
    auto read = readSteps (root);
    loadFrom (root, read);
}

juce::OwnedArray<SequencerStep> SequencerSteps::readSteps (const juce::XmlElement& root)
{
    juce::OwnedArray<SequencerStep> read;
    auto* xml = findChildIgnoringCase (root, "SeqPreset");
    if (xml == nullptr)
        return read;

    // Only whole steps are read: a trailing group with fewer values than a step has is dropped.
    const size_t valuesPerStep = readIntAttribute (*xml, "Version", 1) == 2 ? 4 : 3;
    // The pointers refer to the temporary attribute string below, which lives until forEachToken
    // returns, so group must not be used after that call.
    std::vector<std::pair<const char*, const char*>> group;
    group.reserve (valuesPerStep);

    forEachToken (xml->getStringAttribute ("Seq"),
                  [&] (const char* start, const char* end)
                  {
                      group.emplace_back (start, end);
                      if (group.size() < valuesPerStep)
                          return;

                      auto* step = read.add (new SequencerStep());
                      step->intA = parseInteger (group[0].first, group[0].second);
                      step->intB = parseInteger (group[1].first, group[1].second);
                      // Only an infinite or NaN value becomes 0.5; text that is no number reads as
                      // 0.
                      step->value = (float) parseReal (group[2].first, group[2].second, 0.5);
                      step->scale = 1.0f;
                      // A group of three values has no group[3], so the size test must come first.
                      step->flag = valuesPerStep == 4 && parseInteger (group[3].first, group[3].second) != 0;
                      group.clear();
                  });
    return read;
}

void SequencerSteps::loadFrom (const juce::XmlElement& root, juce::OwnedArray<SequencerStep>& read)
{
    auto* xml = findChildIgnoringCase (root, "SeqPreset");
    if (xml == nullptr)
        return;

    version = readIntAttribute (*xml, "Version", 1);

    {
        const juce::ScopedLock sl (lock);
        // The swap exchanges the arrays' storage and copies no step, so the lock is held briefly
        // however long the list is.
        steps.swapWith (read);
    }

    // An absent setting keeps its current value, whereas an absent "Seq" has already emptied the
    // list.
    speed = readRealAttribute (*xml, "Speed", speed);
    numSteps = readIntAttribute (*xml, "Steps", numSteps);
    arpMode = readIntAttribute (*xml, "ArpMode", arpMode);
    name = xml->getStringAttribute ("Name", name);
    human = readIntAttribute (*xml, "Human", human ? 1 : 0) != 0;

    // Called after the lock is released and the fields are set, so a listener sees the complete
    // new state.
    callNewestFirst (listeners, [] (Listener& l) { l.sequencerChanged(); });
}

void SequencerSteps::addStep (int intA, int intB, float value, bool flag)
{
    const juce::ScopedLock sl (lock);
    auto* step = steps.add (new SequencerStep());
    step->intA = intA;
    step->intB = intB;
    step->value = value;
    step->scale = 1.0f;
    step->flag = flag;
}

}   // namespace morvish
