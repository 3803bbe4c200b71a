/*
 * Checks how the sections of a plug-in's state are written to XML and read back: envelopes, rack
 * orders, the sequencer, float arrays, their groups and the modulation matrix. A typical test adds
 * a section to the state of a StateTestProcessor, loads a document with updateStateFromXML() and
 * compares the fields, often with a listener that counts or records the callbacks. A section has
 * to be added before the load that is meant to fill it. Other tests drive a section directly,
 * without a document. Short, oversized and non-finite input appears throughout, to pin down what
 * is kept, clamped, replaced or dropped.
 */
#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using tarvo::test::StateTestProcessor;

namespace
{
using tarvo::test::parse;
using tarvo::test::write;

template <typename ListenerBase>
struct CountingListener : ListenerBase
{
    int calls = 0;
};

struct EnvelopeCounter : morvish::EnvelopeStages::Listener
{
    void envelopeChanged (morvish::EnvelopeStages&) override { ++calls; }
    int calls = 0;
};
}   // namespace

TEST (EnvelopeSection, RoundTripsEveryField)
{
    StateTestProcessor source;
    auto* env = source.state.envelopes.add (new morvish::EnvelopeStages ("Env1"));
    env->loopStart = 1;
    env->loopEnd = 3;
    env->polarity = 1;
    env->mode = 7;
    env->sustainOn = true;
    env->grid = 4;
    env->trigger = 2;
    env->presetName = "Pluck";
    env->source = 5;
    // The list values are binary fractions, which pass through text without loss, so the lists can
    // be compared exactly below.
    env->times = { 0.0f, 0.25f, 1.0f };
    env->amps = { 0.0f, 1.0f, 0.5f };
    env->curveTypes = { 1, 2 };
    env->curves = { 0.5f, 0.125f };

    auto xml = write (source.state);
    auto* element = xml->getChildByName ("Env1");
    ASSERT_NE (element, nullptr);
    // The order of the attributes is part of the check. Indices start at 0, so Source at 12 is the
    // thirteenth attribute.
    EXPECT_EQ (element->getAttributeName (0), "LoopStart");
    EXPECT_EQ (element->getAttributeName (12), "Source");

    StateTestProcessor target;
    auto* loaded = target.state.envelopes.add (new morvish::EnvelopeStages ("env1"));   // tags ignore case
    EnvelopeCounter counter;
    loaded->addListener (&counter);
    target.state.updateStateFromXML (xml.get());

    // One callback for the whole load, however many fields it changed.
    EXPECT_EQ (counter.calls, 1);
    EXPECT_EQ (loaded->loopStart, 1);
    EXPECT_EQ (loaded->loopEnd, 3);
    EXPECT_EQ (loaded->polarity, 1);
    EXPECT_EQ (loaded->mode, 7);
    EXPECT_TRUE (loaded->sustainOn);   // mode 7 keeps the stored switch
    EXPECT_EQ (loaded->grid, 4);
    EXPECT_EQ (loaded->trigger, 2);
    EXPECT_EQ (loaded->presetName, "Pluck");
    EXPECT_EQ (loaded->source, 5);
    EXPECT_EQ (loaded->times, env->times);
    EXPECT_EQ (loaded->amps, env->amps);
    EXPECT_EQ (loaded->curveTypes, env->curveTypes);
    EXPECT_EQ (loaded->curves, env->curves);
}

TEST (EnvelopeSection, ModeDecidesTheSwitches)
{
    struct Case
    {
        const char* mode;
        const char* sustain;
        bool sustainOn, modeIs2or3, modeIs3;
    };

    // Modes 0 to 3 are paired with the stored switch that contradicts their result, so a loader
    // that merely copied SustainOn would fail: mode 1 with "0" must still give true. Mode 7
    // follows the stored switch and therefore appears with both values.
    const Case cases[] = {
        { "0", "1", false, false, false }, { "1", "0", true, false, false },  { "2", "0", true, true, false },
        { "3", "1", false, true, true },   { "7", "0", false, false, false }, { "7", "1", true, false, false },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case, so that no switch is left over from the mode before.
        StateTestProcessor processor;
        auto* env = processor.state.envelopes.add (new morvish::EnvelopeStages ("Env"));
        auto xml = parse (juce::String ("<PluginState><Env Mode=\"") + c.mode + "\" SustainOn=\"" + c.sustain +
                          "\"/></PluginState>");
        processor.state.updateStateFromXML (xml.get());
        SCOPED_TRACE (c.mode);
        EXPECT_EQ (env->sustainOn, c.sustainOn);
        EXPECT_EQ (env->modeIs2or3, c.modeIs2or3);
        EXPECT_EQ (env->modeIs3, c.modeIs3);
    }
}

// Tells an absent element from an empty one: the first is no load at all for the envelope, the
// second is a load whose lists have no text.
TEST (EnvelopeSection, MissingElementLeavesTheEnvelopeAlone)
{
    StateTestProcessor processor;
    auto* env = processor.state.envelopes.add (new morvish::EnvelopeStages ("Env"));
    env->times = { 0.0f, 1.0f };
    env->presetName = "Keep";
    EnvelopeCounter counter;
    env->addListener (&counter);

    auto xml = parse ("<PluginState><Other/></PluginState>");
    processor.state.updateStateFromXML (xml.get());
    // No callback either, so a listener is not told about an envelope that the document does not
    // mention.
    EXPECT_EQ (counter.calls, 0);
    EXPECT_EQ (env->times.size(), 2);

    // Present but bare: lists emptied, PresetName kept when absent.
    auto bare = parse ("<PluginState><Env/></PluginState>");
    processor.state.updateStateFromXML (bare.get());
    // The counter stood at 0 after the first document, so this call comes from the bare element
    // alone.
    EXPECT_EQ (counter.calls, 1);
    EXPECT_TRUE (env->times.isEmpty());
    EXPECT_EQ (env->presetName, "Keep");
}

TEST (EnvelopeSection, RendersTheCurvedSegments)
{
    // The second argument is the table size, the number of entries that render() produces.
    morvish::EnvelopeStages env ("Env", 4);
    env.times = { 0.0f, 1.0f };
    env.amps = { 0.0f, 1.0f };
    env.curves = { 0.5f };
    env.render();
    // The four entries sit at positions 0, 1/4, 2/4 and 3/4, so the last breakpoint at 1 is never
    // reached and its level 1 does not appear. A curve of 0.5 gives a straight line.
    EXPECT_EQ (env.table, juce::Array<float> ({ 0.0f, 0.25f, 0.5f, 0.75f }));

    // Two segments: a rise over the first half, a fall over the second.
    env.tableSize = 8;
    env.times = { 0.0f, 0.5f, 1.0f };
    env.amps = { 0.0f, 1.0f, 0.0f };
    env.curves = { 0.5f, 0.5f };
    env.render();
    // Entry 4 lies at 4/8 = 0.5, on the breakpoint both segments share, and has its level 1. Entry
    // 5 at 0.625 is a quarter of the way down the second segment, which gives 0.75.
    EXPECT_EQ (env.table, juce::Array<float> ({ 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f }));

    // A curve towards 0 bends the rise up early.
    env.tableSize = 4;
    env.times = { 0.0f, 1.0f };
    env.amps = { 0.0f, 1.0f };
    env.curves = { 0.1f };
    env.render();
    // A straight line would give exactly 0.25 here, so a larger value shows the bend without tying
    // the test to the formula of the curve.
    EXPECT_GT (env.table[1], 0.25f);
}

TEST (EnvelopeSection, TooFewBreakpointsRenderAFlatTable)
{
    struct Case
    {
        juce::Array<float> times, amps, curves;
        float level;
    };

    // A segment needs two times, two levels and a curve, and each case falls short of that in some
    // way. The table is then filled with the first level, or with 0 when there is no level at all:
    // the last case has both breakpoints but no curve and stays at 0.3.
    const Case cases[] = {
        { {}, {}, {}, 0.0f },
        { { 0.0f }, { 0.7f }, { 0.5f }, 0.7f },
        { { 0.0f, 1.0f }, { 0.3f }, { 0.5f }, 0.3f },
        { { 0.0f, 1.0f }, { 0.3f, 1.0f }, {}, 0.3f },
    };

    for (const auto& c : cases)
    {
        morvish::EnvelopeStages env ("Env", 5);
        env.times = c.times;
        env.amps = c.amps;
        env.curves = c.curves;
        env.render();
        // All five entries are compared, so the table must have its full size even when there is
        // no shape to draw.
        EXPECT_EQ (env.table, juce::Array<float> ({ c.level, c.level, c.level, c.level, c.level }));
    }

    // A later segment without its level or curve ends the shape there: the first segment runs on.
    morvish::EnvelopeStages env ("Env", 6);
    env.times = { 0.0f, 0.5f, 1.0f };
    env.amps = { 0.0f, 1.0f };
    env.curves = { 0.5f };
    env.render();
    ASSERT_EQ (env.table.size(), 6);
    // Entry 3 lies at 3/6 = 0.5, the end of the only complete segment, and so has that segment's
    // end level 1. The entries after it are only required to be finite, not to have a given value.
    EXPECT_EQ (env.table[3], 1.0f);
    for (auto v : env.table)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (EnvelopeSection, LoadRendersWhenAskedAndNeverKeepsNonFiniteValues)
{
    StateTestProcessor processor;
    auto* env = processor.state.envelopes.add (new morvish::EnvelopeStages ("Env", 64));
    // Makes the load itself fill the table: nothing in this test calls render().
    env->renderTable = true;

    // 1e999 is too large for a float and would become infinite. The last time is 0.3, so a large
    // part of the table lies beyond the final breakpoint, where a curve of 0.9 has to stay finite
    // as well.
    auto xml = parse ("<PluginState><Env times=\"0,0.3\" amps=\"nan,1e999\" curves=\"0.9\"/></PluginState>");
    processor.state.updateStateFromXML (xml.get());
    // Both bad tokens become 0 and keep their places, so the list of levels is still as long as
    // the list of times.
    EXPECT_EQ (env->amps, juce::Array<float> ({ 0.0f, 0.0f }));
    ASSERT_EQ (env->table.size(), 64);
    for (auto v : env->table)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (RackOrderSection, ReadsTokensAndFillsTheRestWithTheirPositions)
{
    struct Case
    {
        const char* document;
        juce::Array<int> expected;
    };

    // Tokens are taken as they come, with no check that they form a permutation: "3,1" fills two
    // places and the other two get their positions 2 and 3, so 3 appears twice. A token beyond the
    // rack's four places is appended. Text that is not a number reads as 0, and a number too large
    // for an int is clamped to 2147483647.
    const Case cases[] = {
        { "<PluginState Rack=\"3,1\"/>", { 3, 1, 2, 3 } },
        { "<PluginState/>", { 0, 1, 2, 3 } },
        { "<PluginState Rack=\"\"/>", { 0, 1, 2, 3 } },
        { "<PluginState Rack=\"1,0,3,2,5\"/>", { 1, 0, 3, 2, 5 } },
        { "<PluginState Rack=\"x,,99999999999\"/>", { 0, 0, 2147483647, 3 } },
    };

    for (const auto& c : cases)
    {
        StateTestProcessor processor;
        auto* rack = processor.state.rackOrders.add (new morvish::EffectRackOrder ("Rack", 4));
        // None of the expected lists contains 9, so a load that left the old order in place would
        // show.
        rack->order.set (0, 9);
        struct Counter : morvish::EffectRackOrder::Listener
        {
            void rackOrderChanged() override { ++calls; }
            int calls = 0;
        } counter;
        rack->addListener (&counter);

        auto xml = parse (c.document);
        processor.state.updateStateFromXML (xml.get());
        juce::Array<int> order;
        order.addArray (rack->order);
        EXPECT_EQ (order, c.expected) << c.document;
        // The listener is called once even when the attribute is missing, because the order is
        // then set back to the positions; an envelope without its element stays silent.
        EXPECT_EQ (counter.calls, 1);
    }

    StateTestProcessor processor;
    auto* rack = processor.state.rackOrders.add (new morvish::EffectRackOrder ("Rack", 3));
    // Relies on a new rack starting in the order 0, 1, 2, which the swap of the two ends turns
    // into 2, 1, 0.
    rack->order.swap (0, 2);
    EXPECT_EQ (write (processor.state)->getStringAttribute ("Rack"), "2,1,0");
}

TEST (SequencerSection, WritesVersionTwoAndReadsVersionOneSteps)
{
    StateTestProcessor processor;
    struct Counter : morvish::SequencerSteps::Listener
    {
        void sequencerChanged() override { ++calls; }
        int calls = 0;
    } counter;
    processor.state.sequencer.addListener (&counter);

    // There is no Version attribute, which means version 1 with three values for each step: the
    // six numbers make the steps 1, 2, 0.5 and 3, 4, 0.25.
    auto xml = parse ("<PluginState><SeqPreset Seq=\"1,2,0.5,3,4,0.25\" Speed=\"0.125\" Steps=\"8\" ArpMode=\"2\" "
                      "Name=\"Run\" Human=\"1\"/></PluginState>");
    processor.state.updateStateFromXML (xml.get());

    auto& seq = processor.state.sequencer;
    EXPECT_EQ (counter.calls, 1);
    EXPECT_EQ (seq.version, 1);
    ASSERT_EQ (seq.steps.size(), 2);
    EXPECT_EQ (seq.steps[1]->intA, 3);
    EXPECT_EQ (seq.steps[1]->intB, 4);
    EXPECT_EQ (seq.steps[1]->value, 0.25f);
    // Version 1 text holds no flag and no scale, so both come out at their defaults.
    EXPECT_FALSE (seq.steps[1]->flag);
    EXPECT_EQ (seq.steps[1]->scale, 1.0f);
    EXPECT_EQ (seq.speed, 0.125);
    EXPECT_EQ (seq.numSteps, 8);
    EXPECT_EQ (seq.arpMode, 2);
    EXPECT_EQ (seq.name, "Run");
    EXPECT_TRUE (seq.human);

    auto written = write (processor.state);
    auto* element = written->getChildByName ("SeqPreset");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("Version"), "2");
    // Version 2 has four values for each step, the flag being the fourth, and writes the step's
    // value with five decimals.
    EXPECT_EQ (element->getStringAttribute ("Seq"), "1,2,0.50000,0,3,4,0.25000,0");
    // Saving changes the object too: the version read as 1 is now 2.
    EXPECT_EQ (seq.version, 2);

    // Version 2 text reads back with its flags.
    processor.state.sequencer.steps[0]->flag = true;
    auto again = write (processor.state);
    StateTestProcessor other;
    other.state.updateStateFromXML (again.get());
    ASSERT_EQ (other.state.sequencer.steps.size(), 2);
    EXPECT_TRUE (other.state.sequencer.steps[0]->flag);
    EXPECT_EQ (other.state.sequencer.name, "Run");
    // The counter was declared after the processor and is destroyed before it, so it is taken off
    // the list first.
    processor.state.sequencer.removeListener (&counter);
}

TEST (SequencerSection, PartialStepsAreDroppedAndMissingTextClearsTheSteps)
{
    struct Case
    {
        const char* seq;
        int numSteps;
    };

    // A step counts only when all its values are there: five tokens make one step in version 2,
    // with four values each, and also one in version 1, with three each. Three tokens are too few
    // for version 2 but would be a whole step in version 1.
    const Case cases[] = {
        { "Version=\"2\" Seq=\"1,2,0.5,1,3\"", 1 },
        { "Version=\"2\" Seq=\"1,2,0.5\"", 0 },
        { "Seq=\"1,2,0.5,3,4\"", 1 },
        { "Version=\"2\"", 0 },
        { "Version=\"2\" Seq=\"1,2,nan,1\"", 1 },
    };

    for (const auto& c : cases)
    {
        StateTestProcessor processor;
        // This step must be gone after the load; if new steps were appended to it, each count
        // would be one too high.
        processor.state.sequencer.addStep (7, 7, 0.1f, true);
        auto xml = parse (juce::String ("<PluginState><SeqPreset ") + c.seq + "/></PluginState>");
        processor.state.updateStateFromXML (xml.get());
        ASSERT_EQ (processor.state.sequencer.steps.size(), c.numSteps) << c.seq;
        // The step with the value "nan" is not dropped but kept with a finite value.
        for (auto* step : processor.state.sequencer.steps)
            EXPECT_TRUE (std::isfinite (step->value));
    }
}

TEST (SequencerSection, KeptOnLoadWhenAskedAndUntouchedWithoutItsElement)
{
    StateTestProcessor processor;
    processor.state.sequencer.addStep (1, 2, 0.3f, false);
    processor.state.sequencer.name = "Mine";

    processor.state.keepSequencerOnLoad = true;
    // This element would change the name and, having no Seq text, empty the steps, so both checks
    // below would notice if the switch were ignored.
    auto xml = parse ("<PluginState><SeqPreset Name=\"Theirs\"/></PluginState>");
    processor.state.updateStateFromXML (xml.get());
    EXPECT_EQ (processor.state.sequencer.name, "Mine");
    EXPECT_EQ (processor.state.sequencer.steps.size(), 1);

    processor.state.keepSequencerOnLoad = false;
    // With the switch off it is the missing element alone that protects the sequencer.
    auto none = parse ("<PluginState/>");
    processor.state.updateStateFromXML (none.get());
    EXPECT_EQ (processor.state.sequencer.name, "Mine");
    EXPECT_EQ (processor.state.sequencer.steps.size(), 1);
}

TEST (FloatArraySection, HundredthsOrFullValues)
{
    morvish::FloatArrayParameter coarse ("Coarse", 2);
    coarse.data[0] = 0.255f;
    coarse.data[1] = -0.5f;
    // The short form holds whole hundredths: 0.255 is about 25.5 of them and is written as 25.
    EXPECT_EQ (coarse.getAsString(), "25,-50");
    coarse.setFromString (coarse.getAsString());
    // The text has lost the half hundredth, so 0.255 comes back as 0.25.
    EXPECT_EQ (coarse.data[0], 0.25f);
    EXPECT_EQ (coarse.data[1], -0.5f);

    // The third argument selects full values in place of hundredths.
    morvish::FloatArrayParameter fine ("Fine", 3, true);
    fine.data[0] = 0.255f;
    fine.data[2] = 1.0e30f;
    const auto text = fine.getAsString();
    // Cleared so that the values checked below can only come from the text.
    fine.data[0] = fine.data[2] = 0.0f;
    fine.setFromString (text);
    EXPECT_NEAR (fine.data[0], 0.255f, 1.0e-6f);
    // The tolerance follows the size of the value: 1.0e25 is one part in 100000 of 1.0e30.
    EXPECT_NEAR (fine.data[2], 1.0e30f, 1.0e25f);

    // Values the int range cannot hold are written at its ends.
    coarse.data[0] = 1.0e30f;
    coarse.data[1] = -std::numeric_limits<float>::infinity();
    // Minus infinity is written as 0, not as the lower end of the range.
    EXPECT_EQ (coarse.getAsString(), "2147483647,0");
}

TEST (FloatArraySection, HundredthsLoadedAndSavedAgainAreUnchanged)
{
    // Each of these reads as a float a hair below the hundredth; the product by 100 in single precision
    // rounds back onto it, where a product in double would write one hundredth less.
    for (const char* text : { "29", "-29", "57,58,255", "1,3,-12345", "100,-100,0,14" })
    {
        // The array gets exactly as many values as the text has tokens: with more room the saved
        // text would end in extra zeros, with less the last tokens would be lost.
        const auto count = juce::StringArray::fromTokens (text, ",", "").size();
        morvish::FloatArrayParameter array ("Coarse", count);
        array.setFromString (text);
        EXPECT_EQ (array.getAsString(), text);
    }

    // Every hundredth up to ±100.00, where the single-precision product of some (0.53f x 100 =
    // 52.999996) still lies just below them.
    {
        juce::StringArray texts;
        // 20001 values in one array, from -100.00 to 100.00 in steps of one hundredth.
        for (int n = -10000; n <= 10000; ++n)
            texts.add (juce::String (n));
        morvish::FloatArrayParameter array ("Coarse", texts.size());
        const auto text = texts.joinIntoString (",");
        array.setFromString (text);
        // Compared inside EXPECT_TRUE, so that a failure does not print two texts of 20001
        // numbers.
        EXPECT_TRUE (array.getAsString() == text);
    }

    StateTestProcessor processor;
    auto* array = processor.state.floatArrays.add (new morvish::FloatArrayParameter ("Curve", 1));
    auto xml = parse ("<PluginState Curve=\"29\"/>");
    processor.state.updateStateFromXML (xml.get());
    EXPECT_EQ (array->data[0], 0.29f);
    EXPECT_EQ (write (processor.state)->getStringAttribute ("Curve"), "29");
}

TEST (FloatArraySection, TokensThatDoNotFitAreIgnored)
{
    morvish::FloatArrayParameter array ("A", 3, true);
    struct Counter : morvish::FloatArrayParameter::Listener
    {
        void floatArrayChanged (morvish::FloatArrayParameter*) override { ++calls; }
        int calls = 0;
    } counter;
    array.addListener (&counter);

    array.data[2] = 7.0f;
    array.setFromString ("1,2");
    EXPECT_EQ (array.data[0], 1.0f);
    EXPECT_EQ (array.data[1], 2.0f);
    // A text shorter than the array sets only the values it has tokens for; the third keeps its 7.
    EXPECT_EQ (array.data[2], 7.0f);

    // Seven tokens for three values. The "nan" uses up its position without changing it, so the
    // second value keeps the 2 from the call before and 6 still goes to the third; 8 and the
    // tokens after it have no place.
    array.setFromString ("4,nan,6,8,9,10,11");
    EXPECT_EQ (array.data[0], 4.0f);
    EXPECT_EQ (array.data[1], 2.0f);
    EXPECT_EQ (array.data[2], 6.0f);
    EXPECT_EQ (array.data[3], 0.0f);   // the spare room after the array stays untouched

    array.setFromString ("");
    EXPECT_EQ (counter.calls, 2);
}

TEST (FloatArraySection, RoundTripsThroughTheDocument)
{
    StateTestProcessor source;
    auto* array = source.state.floatArrays.add (new morvish::FloatArrayParameter ("Curve", 3));
    array->data[0] = 0.5f;
    array->data[1] = -0.25f;
    auto xml = write (source.state);
    EXPECT_EQ (xml->getStringAttribute ("Curve"), "50,-25,0");

    StateTestProcessor target;
    auto* loaded = target.state.floatArrays.add (new morvish::FloatArrayParameter ("Curve", 3));
    // Differs from the 0 in the document, so the load has to overwrite it.
    loaded->data[2] = 0.75f;
    target.state.updateStateFromXML (xml.get());
    EXPECT_EQ (loaded->data[0], 0.5f);
    EXPECT_EQ (loaded->data[1], -0.25f);
    EXPECT_EQ (loaded->data[2], 0.0f);
}

TEST (FloatArrayGroupSection, CreatesItsMembersFromTheCount)
{
    StateTestProcessor processor;
    // The 2 here is the number of values in each member, while the size attribute in the document
    // gives the number of members.
    auto* group = processor.state.floatArrayGroups.add (new morvish::FloatArrayGroup ("Wave", 2));

    auto xml = parse ("<PluginState><Wave size=\"2\"/></PluginState>");
    // The element has a count but no values, so the load creates both members and leaves them at
    // zero.
    processor.state.updateStateFromXML (xml.get());
    ASSERT_EQ (group->members.size(), 2);
    EXPECT_EQ (group->members[0]->name, "Wave0");
    EXPECT_EQ (group->members[1]->name, "Wave1");
    EXPECT_TRUE (group->members[0]->precise);
    EXPECT_EQ (group->members[1]->data[1], 0.0f);
    // The group listens to the members it creates itself.
    EXPECT_TRUE (group->members[0]->listeners.contains (group));

    group->members[1]->data[1] = 0.5f;
    auto written = write (processor.state);
    auto* element = written->getChildByName ("Wave");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("size"), "2");
    // The expected text is built with juce::String, so that it follows JUCE's own way of writing a
    // double.
    EXPECT_EQ (element->getStringAttribute ("Wave1"), juce::String (0.0) + "," + juce::String (0.5));

    StateTestProcessor other;
    auto* loaded = other.state.floatArrayGroups.add (new morvish::FloatArrayGroup ("Wave", 2));
    // This group starts without members: the count must create them before the values can be
    // stored.
    other.state.updateStateFromXML (written.get());
    ASSERT_EQ (loaded->members.size(), 2);
    EXPECT_EQ (loaded->members[1]->data[1], 0.5f);
}

TEST (FloatArrayGroupSection, TagCaseAndCountRules)
{
    struct Case
    {
        const char* document;
        int members;
    };

    // The tag has to match in case, unlike an envelope's. A missing or negative size empties the
    // group, and a huge one is held to a fixed bound, so that a document of a few bytes cannot ask
    // for two billion arrays.
    const Case cases[] = {
        { "<PluginState><wave size=\"2\"/></PluginState>", 1 },   // differs in case: unchanged
        { "<PluginState/>", 1 },
        { "<PluginState><Wave/></PluginState>", 0 },
        { "<PluginState><Wave size=\"-4\"/></PluginState>", 0 },
        { "<PluginState><Wave size=\"2000000000\"/></PluginState>",
          1 + morvish::FloatArrayGroup::maxMembersWithoutValues },
    };

    for (const auto& c : cases)
    {
        StateTestProcessor processor;
        auto* group = processor.state.floatArrayGroups.add (new morvish::FloatArrayGroup ("Wave", 4));
        // This one member lets the count tell an untouched group, 1, from an emptied one, 0.
        group->members.add (new morvish::FloatArrayParameter ("Old", 4));
        auto xml = parse (c.document);
        processor.state.updateStateFromXML (xml.get());
        EXPECT_EQ (group->members.size(), c.members) << c.document;
    }
}

TEST (MatrixSection, RoundTripsRowsAndKeepsThemWithoutItsElement)
{
    StateTestProcessor source;
    source.state.matrix = std::make_unique<morvish::ModulationMatrixState> (source, 2);
    auto& row = *source.state.matrix->rows[1];
    row.source = 3;
    row.sourceName = "LFO 1";
    row.dest = 5;
    row.destName = "Cutoff";
    row.enabled = true;
    row.modAmt = 0.3f;
    row.index = 1;

    auto xml = write (source.state);
    auto* element = xml->getChildByName ("Matrix");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getAttributeName (0), "Row0source");
    // Each row writes seven attributes, so the second row runs from index 7 to 13 and ends with
    // its index.
    EXPECT_EQ (element->getAttributeName (13), "Row1index");
    // The float is widened to a double for the text, which shows the rounding error of 0.3f;
    // reading it back gives the same float again.
    EXPECT_EQ (element->getStringAttribute ("Row1modAmt"), "0.300000011920929");

    struct Recorder : morvish::ModulationMatrixState::Listener
    {
        void matrixAboutToLoad() override { calls.add ("about"); }
        void rowChanged (morvish::ModulationRow* r, bool fromSet) override
        {
            calls.add ("row " + juce::String (r->index) + (fromSet ? " set" : " load"));
        }
        juce::StringArray calls;
    };

    StateTestProcessor target;
    target.state.matrix = std::make_unique<morvish::ModulationMatrixState> (target, 2);
    target.state.matrix->rows[1]->index = 1;
    Recorder recorder;
    target.state.matrix->addListener (&recorder);
    target.state.updateStateFromXML (xml.get());

    auto& loaded = *target.state.matrix->rows[1];
    EXPECT_EQ (loaded.source, 3);
    EXPECT_EQ (loaded.sourceName, "LFO 1");
    EXPECT_EQ (loaded.dest, 5);
    EXPECT_EQ (loaded.destName, "Cutoff");
    EXPECT_TRUE (loaded.enabled);
    EXPECT_EQ (loaded.modAmt, 0.3f);
    // The announcement comes before the first row changes, and each row then reports once, marked
    // as loaded and not as set.
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "about", "row 0 load", "row 1 load" }));

    auto none = parse ("<PluginState/>");
    target.state.updateStateFromXML (none.get());
    EXPECT_EQ (loaded.source, 3);
    EXPECT_EQ (loaded.modAmt, 0.3f);
    // A document without the element keeps the rows but still makes the same three calls, so 3 + 3
    // = 6.
    EXPECT_EQ (recorder.calls.size(), 6);

    // A value that is not a number leaves the old amount in place, while an integer below the int
    // range is clamped to its lower end.
    auto hostile = parse ("<PluginState><Matrix Row1modAmt=\"nan\" Row1source=\"-99999999999\"/></PluginState>");
    target.state.updateStateFromXML (hostile.get());
    EXPECT_EQ (loaded.modAmt, 0.3f);
    EXPECT_EQ (loaded.source, INT_MIN);
}

TEST (MatrixSection, SetRowFollowsTheNothingChosenRules)
{
    struct Recorder : morvish::ModulationMatrixState::Listener
    {
        void sourceAssigned (int source, bool inUse, bool enabled) override
        {
            calls.add ("assigned " + juce::String (source) + (inUse ? " used" : " free") + (enabled ? " on" : " off"));
        }
        void rowChanged (morvish::ModulationRow*, bool fromSet) override
        {
            calls.add (fromSet ? "changed set" : "changed");
        }
        void rowUpdated (morvish::ModulationRow*) override { calls.add ("updated"); }
        juce::StringArray calls;
    };

    StateTestProcessor processor;
    morvish::ModulationMatrixState matrix (processor, 2);
    Recorder recorder;
    matrix.addListener (&recorder);
    auto& row = *matrix.rows[0];

    // With both names chosen the row is switched on, and the listener hears of the source first,
    // then of the changed row and last of the update.
    matrix.setRow (0, 3, 5, "LFO", "Cutoff");
    EXPECT_TRUE (row.enabled);
    EXPECT_EQ (row.source, 3);
    EXPECT_EQ (row.dest, 5);
    EXPECT_EQ (row.requestedDest, 5);
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "assigned 3 used on", "changed set", "updated" }));

    // "---" is the name for nothing chosen. As the destination it switches the row off and sets
    // both numbers to 0, whatever was passed, while both names are stored as given.
    matrix.setRow (0, 3, 5, "LFO", "---");
    EXPECT_FALSE (row.enabled);
    EXPECT_EQ (row.source, 0);
    EXPECT_EQ (row.dest, 0);
    EXPECT_EQ (row.sourceName, "LFO");
    EXPECT_EQ (row.destName, "---");

    // Both numbers were 0 after the call before, so they are set to values that tell keeping from
    // clearing.
    row.source = 2;
    row.dest = 4;
    // With "---" as the source the row keeps its numbers 2 and 4 and does not take 6 and 7; the 7
    // is only remembered in requestedDest.
    matrix.setRow (0, 6, 7, "---", "Pitch");
    EXPECT_EQ (row.source, 2);
    EXPECT_EQ (row.dest, 4);
    EXPECT_EQ (row.destName, "Pitch");
    EXPECT_EQ (row.index, 0);
    EXPECT_EQ (row.requestedDest, 7);

    // Switched on first, so that the call below can be seen to switch it off.
    matrix.rows[1]->enabled = true;
    matrix.setDestinationForRow (1, 99, "Amp");
    EXPECT_FALSE (matrix.rows[1]->enabled);
    EXPECT_EQ (matrix.rows[1]->destName, "Amp");
    EXPECT_EQ (matrix.rows[1]->index, 1);

    // Rows outside the matrix: nothing changes and nobody is told.
    recorder.calls.clear();
    // The matrix has two rows, so 2 is the first index past the end.
    matrix.setRow (2, 1, 1, "a", "b");
    matrix.setRow (-1, 1, 1, "a", "b");
    matrix.setDestinationForRow (5, 0, "x");
    matrix.numRows = 10;   // counts more rows than exist
    auto xml = std::unique_ptr<juce::XmlElement> (matrix.getStateAsXml());
    matrix.loadFrom (*xml);
    // Both calls come from loadFrom(), one for each row that exists. The three calls outside the
    // matrix added none, and saving and loading stop at the real rows although numRows says 10.
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "changed", "changed" }));
}
