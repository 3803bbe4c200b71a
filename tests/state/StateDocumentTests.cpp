#include "PluginProcessor.h"
#include "state/SerialiseDouble.h"
#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tarvo::test::StateTestProcessor;

namespace
{
juce::String singleLine (const juce::XmlElement& xml)
{
    return xml.toString (juce::XmlElement::TextFormat().singleLine());
}

juce::String documentOf (morvish::PluginState& state)
{
    std::unique_ptr<juce::XmlElement> xml (state.convertStateToXml());
    return singleLine (*xml);
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    return juce::parseXML (text);
}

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
} // namespace

TEST (StateDocument, FreshProductWritesExactlyItsDocument)
{
    DistortionAudioProcessor processor;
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
    source.state.getStringParameters()[0]->value = "red";
    std::unique_ptr<juce::XmlElement> xml (source.state.convertStateToXml());

    StateTestProcessor target;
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

    const Case cases[] = {
        { "<PluginState alpha=\"0.5\" beta=\"0.5\"/>", true },
        { "<PluginState PresetVersion=\"0\" alpha=\"0.5\" beta=\"0.5\"/>", true },
        { "<PluginState PresetVersion=\"1\" alpha=\"0.5\" beta=\"0.5\"/>", false },
    };

    for (const auto& c : cases)
    {
        StateTestProcessor processor;
        processor.oldValueHook = [] (juce::String, float v) { return v / 2.0f; };
        auto xml = parse (c.document);
        processor.state.updateStateFromXML (xml.get());

        SCOPED_TRACE (c.document);
        const auto expected = c.hookCalled ? 0.25f : 0.5f;
        EXPECT_EQ (processor.alpha().getValue(), expected);
        EXPECT_EQ (processor.beta().getValue(), expected);

        const bool called = std::find (processor.events.begin(), processor.events.end(), "old alpha")
                            != processor.events.end();
        EXPECT_EQ (called, c.hookCalled);
        EXPECT_EQ (processor.state.loadedPresetVersion, c.hookCalled ? 0 : 1);
    }
}

TEST (StateDocument, LoadCallsListenersNewestFirstAroundASuspendedLoad)
{
    StateTestProcessor processor;
    std::vector<std::string> log;
    RecordingListener first (log, "first"), second (log, "second");
    processor.state.addListener (&first);
    processor.state.addListener (&second);
    processor.events.clear();

    auto xml = parse ("<PluginState PresetVersion=\"0\" alpha=\"0.5\"/>");
    processor.state.updateStateFromXML (xml.get());

    EXPECT_EQ (log, (std::vector<std::string> { "before second", "before first", "loaded second", "loaded first" }));
    EXPECT_EQ (processor.events, (std::vector<std::string> { "before", "old alpha", "old beta", "loaded (suspended)",
                                                             "host display latency parameters program (suspended)" }));
    EXPECT_FALSE (processor.isSuspended());

    processor.state.removeListener (&first);
    processor.state.removeListener (&second);
}

TEST (StateDocument, StringParametersAreResetAndTheirListenersToldEvenWhenUnchanged)
{
    struct Recorder : morvish::StringParameter::Listener
    {
        void stringParameterChanged (juce::String name, juce::String value) override
        {
            calls.add (name + "=" + value);
        }
        juce::StringArray calls;
    };

    StateTestProcessor processor;
    processor.state.addStringParameter ("skin", "dark");
    Recorder a, b;
    auto* item = processor.state.getStringParameters()[0];
    item->listeners.add (&a);
    item->listeners.add (&b);

    auto xml = parse ("<PluginState skin=\"dark\"/>");
    processor.state.updateStateFromXML (xml.get());
    EXPECT_EQ (a.calls, juce::StringArray ("skin=dark"));
    EXPECT_EQ (b.calls, juce::StringArray ("skin=dark"));
}

TEST (StateDocument, AStringParameterNamedLikeAParameterReplacesItsAttribute)
{
    StateTestProcessor processor;
    processor.state.addStringParameter ("alpha", "text");
    std::unique_ptr<juce::XmlElement> xml (processor.state.convertStateToXml());
    EXPECT_EQ (xml->getStringAttribute ("alpha"), "text");
    EXPECT_EQ (xml->getAttributeName (3), "alpha"); // still in the parameter's place
}

TEST (StateDocument, StoredValuesOutsideTheNormalisedRangeNeverReachTheParameters)
{
    struct Case
    {
        const char* text;
        float expected; // alpha's default is 0.25
    };

    const Case cases[] = {
        { "nan", 0.25f }, { "inf", 0.25f }, { "-inf", 0.25f }, { "1e999", 0.25f }, { "-1e999", 0.25f },
        { "1.5", 1.0f },  { "-3", 0.0f },   { "1e30", 1.0f },  { "0.5", 0.5f },    { "rubbish", 0.0f },
    };

    for (const auto& c : cases)
    {
        StateTestProcessor processor;
        auto xml = parse (juce::String ("<PluginState PresetVersion=\"1\" alpha=\"") + c.text + "\"/>");
        processor.state.updateStateFromXML (xml.get());
        EXPECT_EQ (processor.alpha().getValue(), c.expected) << c.text;
    }
}

TEST (StateDocument, AHookResultOutsideTheRangeIsClampedToo)
{
    StateTestProcessor processor;
    processor.oldValueHook = [] (juce::String id, float v) {
        return id == "alpha" ? std::numeric_limits<float>::quiet_NaN() : v * 10.0f;
    };
    auto xml = parse ("<PluginState alpha=\"0.5\" beta=\"0.5\"/>");
    processor.state.updateStateFromXML (xml.get());
    EXPECT_EQ (processor.alpha().getValue(), processor.alpha().getDefaultValue());
    EXPECT_EQ (processor.beta().getValue(), 1.0f);
}

TEST (StateDocument, SerialiseDoubleGivesShortestRoundTripText)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0.0" },   { 1.0, "1.0" }, { -2.0, "-2.0" }, { 0.5, "0.5" }, { (double) 0.3f, "0.30000001192092896" },
        { 1.0e20, "1e+20" },
    };

    for (const auto& [value, text] : cases)
    {
        EXPECT_EQ (morvish::serialiseDouble (value), text);
        EXPECT_EQ (morvish::serialiseDouble (value).getDoubleValue(), value);
    }
}
