/*
 * Checks the XML document that the plug-in state writes and reads. Most tests parse a short
 * document or write one from a processor, load it with updateStateFromXML and then inspect
 * parameters, names, string parameters or the recorded events. StateTestProcessor supplies two
 * parameters, alpha and beta, and a log of the hooks a load calls. The later tests run one table
 * of numbers through the writer and the reader, with JUCE's own attribute text as the reference.
 */
#include "PluginProcessor.h"
#include "state/ModulationMatrixState.h"
#include "state/SerialiseDouble.h"
#include "state/StateTestSupport.h"
#include "state/StateText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tarvo::test::StateTestProcessor;

namespace
{
// Puts the whole document on one line, XML header included, so that a test can compare it with a
// single literal.
juce::String singleLine (const juce::XmlElement& xml)
{
    return xml.toString (juce::XmlElement::TextFormat().singleLine());
}

// convertStateToXml hands back a raw pointer that the caller must delete, hence the unique_ptr.
juce::String documentOf (morvish::PluginState& state)
{
    std::unique_ptr<juce::XmlElement> xml (state.convertStateToXml());
    return singleLine (*xml);
}

// Gives null for malformed text. The support header has a function of the same name in
// tarvo::test; they do not clash because this file imports just StateTestProcessor from there.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text) { return juce::parseXML (text); }

// Several listeners append to one shared log, so the log shows their order relative to each other.
// It is held by reference and must outlive them.
class RecordingListener : public morvish::PluginState::Listener
{
public:
    RecordingListener (std::vector<std::string>& logToUse, std::string nameToUse)
        : log (logToUse), name (std::move (nameToUse))
    {
    }

    void beforePresetLoaded() override { log.push_back ("before " + name); }
    void presetLoaded() override { log.push_back ("loaded " + name); }

    std::vector<std::string>& log;
    std::string name;
};
}   // namespace

TEST (StateDocument, FreshProductWritesExactlyItsDocument)
{
    DistortionAudioProcessor processor;
    // The comparison is of text, so the order of attributes counts as well as their values. The
    // value of type is 1/24 in single precision, widened to double and written with 15 significant
    // digits.
    EXPECT_EQ (documentOf (processor.state),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PluginState preset=\"Init\" bank=\"Arps\" "
               "PresetVersion=\"0\" drive=\"0.0\" bypass=\"0.0\" type=\"0.0416666679084301\"><SeqPreset "
               "Version=\"2\" Seq=\"\" Speed=\"0.0\" Steps=\"16\" ArpMode=\"0\" Name=\"---\" Human=\"0\"/>"
               "</PluginState>");
}

TEST (StateDocument, WritingTwiceGivesIdenticalText)
{
    DistortionAudioProcessor processor;
    processor.state.getParameter ("drive")->setValue (0.3f);
    processor.state.addStringParameter ("UIWidth", "500");
    // Two separate documents are built from the same state; a write that altered the state would
    // make the second differ.
    EXPECT_EQ (documentOf (processor.state), documentOf (processor.state));
}

TEST (StateDocument, RoundTripRestoresParametersNamesAndStrings)
{
    StateTestProcessor source;
    source.alpha().setValue (0.75f);
    source.beta().setValue (0.3f);
    source.state.presetName = "Warm";
    source.state.bankName = "Mine";
    source.state.addStringParameter ("colour", "blue");
    // The value is moved away from the registered default "blue", so that a load which merely
    // reset the target to its default would fail.
    source.state.getStringParameters()[0]->value = "red";
    std::unique_ptr<juce::XmlElement> xml (source.state.convertStateToXml());

    StateTestProcessor target;
    // The target registers the string parameter before the load, which gives the stored "red" an
    // entry to land in.
    target.state.addStringParameter ("colour", "blue");
    target.state.updateStateFromXML (xml.get());

    EXPECT_EQ (target.alpha().getValue(), 0.75f);
    EXPECT_EQ (target.beta().getValue(), 0.3f);
    EXPECT_EQ (target.state.presetName, "Warm");
    EXPECT_EQ (target.state.bankName, "Mine");
    EXPECT_EQ (target.state.getStringParameters()[0]->value, "red");
}

TEST (StateDocument, MissingValuesFallBackToDefaultsNotToPreviousValues)
{
    StateTestProcessor processor;
    processor.alpha().setValue (0.9f);
    processor.beta().setValue (0.9f);
    processor.state.addStringParameter ("colour", "blue");
    processor.state.getStringParameters()[0]->value = "red";

    // Only beta is stored. Alpha was 0.9 and colour was "red", so keeping either would show that
    // the load had skipped what the document leaves out. Version 1 keeps the old-value hook out of
    // the result.
    auto xml = parse ("<PluginState PresetVersion=\"1\" beta=\"0.5\"/>");
    processor.state.updateStateFromXML (xml.get());

    EXPECT_EQ (processor.alpha().getValue(), processor.alpha().getDefaultValue());
    EXPECT_EQ (processor.beta().getValue(), 0.5f);
    EXPECT_EQ (processor.state.getStringParameters()[0]->value, "blue");
    EXPECT_TRUE (processor.state.presetName.isEmpty());
    EXPECT_TRUE (processor.state.bankName.isEmpty());

    // Without a preset name the next document has no "preset" attribute.
    std::unique_ptr<juce::XmlElement> written (processor.state.convertStateToXml());
    EXPECT_FALSE (written->hasAttribute ("preset"));
    EXPECT_FALSE (written->hasAttribute ("bank"));
}

TEST (StateDocument, RootTagIsMatchedIgnoringCaseAndOtherRootsChangeNothing)
{
    StateTestProcessor processor;

    auto other = parse ("<Settings alpha=\"1.0\"/>");
    processor.state.updateStateFromXML (other.get());
    processor.state.updateStateFromXML (nullptr);
    EXPECT_TRUE (processor.events.empty());
    // 0.25 is the default that alpha started with: neither the foreign root, which does hold an
    // alpha of 1.0, nor the null pointer touched it.
    EXPECT_EQ (processor.alpha().getValue(), 0.25f);

    auto lower = parse ("<pluginstate PresetVersion=\"1\" alpha=\"1.0\"/>");
    processor.state.updateStateFromXML (lower.get());
    EXPECT_EQ (processor.alpha().getValue(), 1.0f);
}

TEST (StateDocument, OldPresetsPassEveryValueThroughTheHook)
{
    struct Case
    {
        const char* document;
        bool hookCalled;
    };

    // A missing PresetVersion counts as 0, so the first two documents must behave alike.
    const Case cases[] = {
        { "<PluginState alpha=\"0.5\" beta=\"0.5\"/>", true },
        { "<PluginState PresetVersion=\"0\" alpha=\"0.5\" beta=\"0.5\"/>", true },
        { "<PluginState PresetVersion=\"1\" alpha=\"0.5\" beta=\"0.5\"/>", false },
    };

    for (const auto& c : cases)
    {
        StateTestProcessor processor;
        // Halving makes the hook visible: a stored 0.5 arrives as 0.25 when the hook is used and
        // as 0.5 when it is not.
        processor.oldValueHook = [] (juce::String, float v) { return v / 2.0f; };
        auto xml = parse (c.document);
        processor.state.updateStateFromXML (xml.get());

        SCOPED_TRACE (c.document);
        const auto expected = c.hookCalled ? 0.25f : 0.5f;
        EXPECT_EQ (processor.alpha().getValue(), expected);
        EXPECT_EQ (processor.beta().getValue(), expected);

        // The halved value equals alpha's default of 0.25, so alpha alone would not prove that the
        // hook ran. The event log does.
        const bool called =
            std::find (processor.events.begin(), processor.events.end(), "old alpha") != processor.events.end();
        EXPECT_EQ (called, c.hookCalled);
        EXPECT_EQ (processor.state.loadedPresetVersion, c.hookCalled ? 0 : 1);
    }
}

TEST (StateDocument, LoadCallsListenersNewestFirstAroundASuspendedLoad)
{
    StateTestProcessor processor;
    std::vector<std::string> log;
    // Both are declared after the processor and are therefore destroyed before it, which is why
    // the test removes them at the end.
    RecordingListener first (log, "first"), second (log, "second");
    processor.state.addListener (&first);
    processor.state.addListener (&second);
    // Drops whatever was recorded during set-up, so that the list below holds the events of this
    // load alone.
    processor.events.clear();

    auto xml = parse ("<PluginState PresetVersion=\"0\" alpha=\"0.5\"/>");
    processor.state.updateStateFromXML (xml.get());

    EXPECT_EQ (log, (std::vector<std::string>{ "before second", "before first", "loaded second", "loaded first" }));
    // "old beta" is expected although the document has no beta: in an old preset the hook is also
    // asked about values that are absent. The host is told last, while processing is still
    // suspended.
    EXPECT_EQ (processor.events, (std::vector<std::string>{ "before", "old alpha", "old beta", "loaded (suspended)",
                                                            "host display latency parameters program (suspended)" }));
    // The load has to lift its own suspension, or the processor would stay suspended after it.
    EXPECT_FALSE (processor.isSuspended());

    processor.state.removeListener (&first);
    processor.state.removeListener (&second);
}

TEST (StateDocument, StringParametersAreResetAndTheirListenersToldEvenWhenUnchanged)
{
    struct Recorder : morvish::StringParameter::Listener
    {
        void stringParameterChanged (juce::String name, juce::String value) override { calls.add (name + "=" + value); }
        juce::StringArray calls;
    };

    StateTestProcessor processor;
    // "dark" is both the default and the stored value, so nothing changes in the load and the
    // calls below come from the load itself.
    processor.state.addStringParameter ("skin", "dark");
    Recorder a, b;
    auto* item = processor.state.getStringParameters()[0];
    item->listeners.add (&a);
    item->listeners.add (&b);

    auto xml = parse ("<PluginState skin=\"dark\"/>");
    processor.state.updateStateFromXML (xml.get());
    // Comparing whole arrays also proves that there was exactly one call, not one for the reset
    // and another for the stored value.
    EXPECT_EQ (a.calls, juce::StringArray ("skin=dark"));
    EXPECT_EQ (b.calls, juce::StringArray ("skin=dark"));
}

TEST (StateDocument, AStringParameterNamedLikeAParameterReplacesItsAttribute)
{
    StateTestProcessor processor;
    processor.state.addStringParameter ("alpha", "text");
    std::unique_ptr<juce::XmlElement> xml (processor.state.convertStateToXml());
    EXPECT_EQ (xml->getStringAttribute ("alpha"), "text");
    // Index 3 follows preset, bank and PresetVersion. XmlElement overwrites an existing attribute
    // where it stands, so the text takes over the parameter's position instead of being appended.
    EXPECT_EQ (xml->getAttributeName (3), "alpha");   // still in the parameter's place
}

TEST (StateDocument, StoredValuesOutsideTheNormalisedRangeNeverReachTheParameters)
{
    struct Case
    {
        const char* text;
        float expected;   // alpha's default is 0.25
    };

    // Two rules meet here. What is not finite gives the default, including 1e999, which overflows
    // a double to infinity. What is finite is clamped: 1.5 and 1e30 become 1, -3 becomes 0. Text
    // without a number reads as 0, which is in range, so "rubbish" gives 0 and not the default.
    const Case cases[] = {
        { "nan", 0.25f }, { "inf", 0.25f }, { "-inf", 0.25f }, { "1e999", 0.25f }, { "-1e999", 0.25f },
        { "1.5", 1.0f },  { "-3", 0.0f },   { "1e30", 1.0f },  { "0.5", 0.5f },    { "rubbish", 0.0f },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case keeps one result from passing as the next.
        StateTestProcessor processor;
        auto xml = parse (juce::String ("<PluginState PresetVersion=\"1\" alpha=\"") + c.text + "\"/>");
        processor.state.updateStateFromXML (xml.get());
        EXPECT_EQ (processor.alpha().getValue(), c.expected) << c.text;
    }
}

TEST (StateDocument, AHookResultOutsideTheRangeIsClampedToo)
{
    // The document below has no version, so both values go through the hook. Alpha becomes NaN and
    // falls back to its default; beta becomes 0.5 * 10 = 5 and is clamped to 1.
    StateTestProcessor processor;
    processor.oldValueHook = [] (juce::String id, float v)
    { return id == "alpha" ? std::numeric_limits<float>::quiet_NaN() : v * 10.0f; };
    auto xml = parse ("<PluginState alpha=\"0.5\" beta=\"0.5\"/>");
    processor.state.updateStateFromXML (xml.get());
    EXPECT_EQ (processor.alpha().getValue(), processor.alpha().getDefaultValue());
    EXPECT_EQ (processor.beta().getValue(), 1.0f);
}

namespace
{
/** The text JUCE itself gives a double attribute: the reference for every real the document writes. */
juce::String jucesText (double value)
{
    // Goes through setAttribute's double overload, so the reference comes from the JUCE that the
    // tests are linked with.
    juce::XmlElement element ("x");
    element.setAttribute ("v", value);
    return element.getStringAttribute ("v");
}

/** Values chosen to reach every branch of JUCE's formatter: whole numbers, each band of decimal places,
    both scientific ranges, their edges, denormals, the extremes and what is not a number. */
const double numberTable[] = {
    0.0,
    -0.0,
    1.0,
    -2.0,
    364.0,
    2147483647.0,
    -2147483648.0,
    0.5,
    (double) 0.3f,
    0.3,
    (double) 0.29f,
    -(double) 0.29f,
    (double) (1.0f / 24.0f),
    (double) 0.999999f,
    0.012345678901234567,
    0.0012345678901234567,
    0.00012345678901234567,
    1.0e-5,
    1.00001e-5,
    (double) 1.0e-5f,
    1.0e-6,
    -1.0e-6,
    (double) 1.0e-6f,
    3.14159265358979,
    12.345678901234567,
    123.45678901234567,
    1234.5678901234567,
    12345.678901234567,
    123456.78901234567,
    999999.5,
    1.0e6,
    1.0e7,
    12345678901.0,
    1.0e20,
    -1.0e20,
    (double) std::numeric_limits<float>::denorm_min(),
    (double) std::numeric_limits<float>::min(),
    (double) std::numeric_limits<float>::max(),
    -(double) std::numeric_limits<float>::max(),
    std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min(),
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
};
}   // namespace

TEST (StateDocument, SerialiseDoubleWritesJucesOwnText)
{
    // Texts are compared, not numbers, so the NaN entry can match, which NaN as a number never
    // does.
    for (const auto value : numberTable)
        EXPECT_EQ (morvish::serialiseDouble (value), jucesText (value)) << value;

    // JUCE's forms, as its own tests give them, where a shortest round-trip text would differ.
    const std::pair<double, const char*> known[] = {
        { 0.0, "0.0" },       { 1.0, "1.0" },     { -2.0, "-2.0" },     { (double) 0.3f, "0.300000011920929" },
        { 1.0e-6, "1.0e-6" }, { 1.0e7, "1.0e7" }, { 1.0e20, "1.0e20" }, { 12345678901.0, "1.2345678901e10" },
        { 364.0, "364.0" },   { 0.5, "0.5" },
    };
    // These literals pin the form itself: the loop above would still pass if JUCE's text and ours
    // changed together. For example, 0.3f widened to double is written as 0.300000011920929, 15
    // digits, where the shortest exact text has 17.
    for (const auto& [value, text] : known)
        EXPECT_EQ (morvish::serialiseDouble (value), text);
}

TEST (StateDocument, EveryRealOfTheDocumentIsJucesText)
{
    for (const auto value : numberTable)
    {
        SCOPED_TRACE (value);
        StateTestProcessor processor;
        const auto single = (float) value;
        // Both comparisons are false for NaN, so it counts as out of range like -2 or 364.
        const bool normalised = single >= 0.0f && single <= 1.0f;
        // Out-of-range values are not given to alpha, which then keeps its default. That is why
        // the text is checked against the stored value and not against the table's.
        if (normalised)
            processor.alpha().setValue (single);
        // A matrix with one row, whose amount appears in the document as Row0modAmt.
        processor.state.matrix = std::make_unique<morvish::ModulationMatrixState> (processor, 1);
        processor.state.matrix->rows[0]->modAmt = single;
        // Speed is a double and takes the table's value unrounded, whereas alpha and the row get
        // it in single precision.
        processor.state.sequencer.speed = value;

        std::unique_ptr<juce::XmlElement> xml (processor.state.convertStateToXml());
        const auto stored = processor.alpha().getValue();
        EXPECT_EQ (xml->getStringAttribute ("alpha"), jucesText ((double) stored));
        EXPECT_EQ (xml->getChildByName ("Matrix")->getStringAttribute ("Row0modAmt"), jucesText ((double) single));
        EXPECT_EQ (xml->getChildByName ("SeqPreset")->getStringAttribute ("Speed"), jucesText (value));

        // Single-precision values come back exactly (JUCE's reader is not exact for every double); the
        // document keeps nothing that is not finite.
        if (! std::isfinite (single))
            continue;

        StateTestProcessor reader;
        // The reader gets a matrix of the same size before the load, so that the stored row has a
        // place to go.
        reader.state.matrix = std::make_unique<morvish::ModulationMatrixState> (reader, 1);
        reader.state.updateStateFromXML (xml.get());
        EXPECT_EQ (reader.alpha().getValue(), stored);
        EXPECT_EQ (reader.state.matrix->rows[0]->modAmt, single);
        // Compared in single precision, because 15 digits do not identify every double but do
        // identify every float.
        EXPECT_EQ ((float) reader.state.sequencer.speed, single);
    }
}

TEST (StateDocument, DocumentsInTheShortestTextFormReadBackUnchanged)
{
    // Documents saved before the texts followed JUCE's carry the shortest round-trip text of each value.
    for (const auto value : numberTable)
    {
        // The table also holds doubles beyond the range of float; these narrow to infinity and are
        // skipped with the other values that are not finite.
        const auto single = (float) value;
        if (! std::isfinite (single))
            continue;

        SCOPED_TRACE (value);
        // Gives the longer form where 15 digits are not exact: 0.3f becomes 0.30000001192092896
        // here and 0.300000011920929 in JUCE's form. Both must read back as the same float.
        const auto shortest = [] (double v) { return morvish::shortestRoundTripText (v); };
        // Alpha accepts 0 to 1, so -2 is stored as 0 and 364 as 1. The row and the speed take the
        // value as it is.
        const auto clamped = juce::jlimit (0.0f, 1.0f, single);
        auto xml = parse ("<PluginState PresetVersion=\"1\" alpha=\"" + shortest ((double) clamped) +
                          "\"><Matrix Row0modAmt=\"" + shortest ((double) single) + "\"/><SeqPreset Speed=\"" +
                          shortest ((double) single) + "\"/></PluginState>");

        StateTestProcessor reader;
        reader.state.matrix = std::make_unique<morvish::ModulationMatrixState> (reader, 1);
        reader.state.updateStateFromXML (xml.get());
        EXPECT_EQ (reader.alpha().getValue(), clamped);
        EXPECT_EQ (reader.state.matrix->rows[0]->modAmt, single);
        EXPECT_EQ ((float) reader.state.sequencer.speed, single);
    }
}
