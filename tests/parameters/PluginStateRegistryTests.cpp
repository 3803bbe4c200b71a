// The registry side of PluginState: registration with the host processor, lookups with the fallback,
// engine callbacks, string items, menu results and the preset listeners.
#include <gtest/gtest.h>

#include "parameters/ExoAudioParameter.h"
#include "parameters/StringListParameter.h"
#include "state/ExoAudioProcessor.h"
#include "support/StubProcessor.h"

using morvish::ExoAudioParameter;
using morvish::PluginState;

namespace
{
// The smallest processor the framework base allows: the registry under test and nothing else.
using RegistryHost = tarvo::test::StubProcessor;

// The default and the end are in real units. The bare pointer is meant for addAudioParameter: once
// registered, the parameter belongs to the host processor, which deletes it.
ExoAudioParameter* makeParameter (const juce::String& id, float defaultValue = 0.0f, float end = 1.0f)
{
    return new ExoAudioParameter (id, id.toUpperCase(), defaultValue, 0.0f, end, 0.0f, 1.0f);
}

// Writes each callback into a log shared by several listeners, so a test sees the order across
// listeners and not just the number of calls. The log is held by reference and must outlive the
// listener.
class CountingListener : public PluginState::Listener
{
public:
    CountingListener (std::vector<std::string>& logToUse, std::string nameToUse)
        : log (logToUse), name (std::move (nameToUse))
    {
    }

    void beforePresetLoaded() override { log.push_back ("before " + name); }
    void presetLoaded() override { log.push_back ("loaded " + name); }

private:
    std::vector<std::string>& log;
    std::string name;
};
}   // namespace

TEST (PluginStateRegistry, RegistersWithTheProcessorInOrder)
{
    RegistryHost host;
    auto& state = host.state;
    ExoAudioParameter* added[] = { makeParameter ("a"), makeParameter ("b"), makeParameter ("c") };
    for (auto* p : added)
        state.addAudioParameter (p);

    const auto& hostParameters = host.getParameters();
    ASSERT_EQ (hostParameters.size(), 3);
    ASSERT_EQ (state.getParameters().size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        // Compares pointers: the host and the registry must list the very objects that were added,
        // not copies.
        EXPECT_EQ (hostParameters[i], added[i]);
        EXPECT_EQ (state.getParameters()[i], added[i]);
        EXPECT_EQ (added[i]->getParameterIndex(), i);
    }
}

TEST (PluginStateRegistry, LooksUpByExactIdentifierFirstRegisteredFirstAndFallsBackToDummy)
{
    RegistryHost host;
    auto& state = host.state;
    auto* first = makeParameter ("drive");
    // Shares its identifier with the first one and is registered last, so a lookup that let later
    // entries win would return it.
    auto* twin = makeParameter ("drive");
    auto* other = makeParameter ("type");
    state.addAudioParameter (first);
    state.addAudioParameter (other);
    state.addAudioParameter (twin);

    EXPECT_EQ (state.getParameter ("drive"), first);
    EXPECT_EQ (state.getParameter ("type"), other);

    // Near misses in case, length and trailing space, and then the fallback's own identifier,
    // which finds the fallback as any unknown name does.
    for (const auto* unknown : { "Drive", "DRIVE", "driv", "drive ", "", "dummy" })
    {
        SCOPED_TRACE (unknown);
        auto* fallback = state.getParameter (unknown);
        ASSERT_NE (fallback, nullptr);
        EXPECT_EQ (fallback->paramID, "dummy");
        EXPECT_EQ (fallback->getName (0), "dum");
        EXPECT_FLOAT_EQ (fallback->getValue(), 0.0f);
        // The fallback stays out of both lists, so the host never sees it as a parameter.
        EXPECT_FALSE (host.getParameters().contains (fallback));
        EXPECT_FALSE (state.getParameters().contains (fallback));
    }

    // Always the same fallback object.
    EXPECT_EQ (state.getParameter ("x"), state.getParameter ("y"));
}

TEST (PluginStateRegistry, BindingCallsTheCallbackAtOnceWithTheRangedValueAndOnEveryChange)
{
    RegistryHost host;
    auto& state = host.state;
    const juce::StringArray choices{ "A", "B", "C" };
    state.addAudioParameter (new morvish::StringListParameter ("type", "Type", 1.0f, 0.0f, 24.0f, 1.0f, 1.0f, choices));
    state.addAudioParameter (makeParameter ("gain", 6.0f, 12.0f));

    std::vector<float> typeCalls, gainCalls;
    // The callbacks write to local vectors by reference, so they may run only while this test's
    // locals exist.
    state.bindToFunction ("type", [&] (float v) { typeCalls.push_back (v); });
    state.bindToFunction ("gain", [&] (float v) { gainCalls.push_back (v); });
    EXPECT_EQ (typeCalls, std::vector<float>{ 1.0f });   // the default, in real units
    EXPECT_EQ (gainCalls, std::vector<float>{ 6.0f });

    // Set as normalised 3 / 24, received as 3. The check follows with no message loop in between,
    // so the callback has to run inside setValue.
    state.getParameter ("type")->setValue (3.0f / 24);
    EXPECT_EQ (typeCalls, (std::vector<float>{ 1.0f, 3.0f }));
    EXPECT_EQ (gainCalls, std::vector<float>{ 6.0f });

    // Delivers updates still queued by setValue, so that none is pending when the host destroys
    // its parameters.
    for (auto* p : state.getParameters())
        p->handleUpdateNowIfNeeded();
}

TEST (PluginStateRegistry, BindingAnUnknownIdentifierAttachesTheCallbackToTheFallback)
{
    RegistryHost host;
    auto& state = host.state;
    state.addAudioParameter (makeParameter ("drive", 0.5f));

    std::vector<float> calls;
    state.bindToFunction ("nothing", [&] (float v) { calls.push_back (v); });
    // The fallback stands at 0, and binding reports that value at once.
    EXPECT_EQ (calls, std::vector<float>{ 0.0f });

    state.getParameter ("drive")->setValue (0.9f);
    // Still one call: a change to a real parameter does not reach a callback bound to the
    // fallback.
    EXPECT_EQ (calls.size(), 1u);
    // Looking up the unknown name again returns the same fallback object, so the callback bound
    // earlier hears this change.
    state.getParameter ("nothing")->setValue (0.25f);
    EXPECT_EQ (calls, (std::vector<float>{ 0.0f, 0.25f }));

    state.getParameter ("drive")->handleUpdateNowIfNeeded();
    // The fallback is not in getParameters(), so a loop over that list would miss it; it is
    // flushed by name.
    state.getParameter ("nothing")->handleUpdateNowIfNeeded();
}

TEST (PluginStateRegistry, KeepsEveryStringItemEvenWithARepeatedName)
{
    RegistryHost host;
    auto& state = host.state;
    state.addStringParameter ("UIWidth", "800");
    // A second item of the same name is appended and does not overwrite the first, whose value
    // stays "800".
    state.addStringParameter ("UIWidth", "900");

    const auto& items = state.getStringParameters();
    ASSERT_EQ (items.size(), 2);
    EXPECT_EQ (items[0]->name, "UIWidth");
    EXPECT_EQ (items[0]->value, "800");
    // The value given at registration also serves as the default.
    EXPECT_EQ (items[0]->defaultValue, "800");
    EXPECT_EQ (items[1]->value, "900");
    EXPECT_EQ (items[1]->identifier.toString(), "UIWidth");
}

TEST (PluginStateRegistry, RecordsMidiLearnChoicesOnly)
{
    struct Case
    {
        int itemId;
        bool learn, unlearn;
    };
    // Item 1 asks for learning and item 2 for unlearning. Other results leave no request,
    // including 0, which a JUCE menu returns when it is dismissed.
    const Case cases[] = {
        { 1, true, false }, { 2, false, true }, { 0, false, false }, { 3, false, false }, { -1, false, false }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.itemId);
        // A new host for each case, so flags set by an earlier choice cannot carry over.
        RegistryHost host;
        auto& state = host.state;
        auto* p = makeParameter ("drive", 0.5f);
        state.addAudioParameter (p);

        state.popupMenuResult (*p, c.itemId);
        EXPECT_EQ (state.midiLearnRequested, c.learn);
        EXPECT_EQ (state.midiUnlearnRequested, c.unlearn);
        // The conditional covers the whole "or": either request records the parameter, otherwise
        // the pointer stays null.
        EXPECT_EQ (state.midiLearnParameter, c.learn || c.unlearn ? p : nullptr);
        // Choosing a menu item must not move the parameter itself.
        EXPECT_FLOAT_EQ (p->getValue(), 0.5f);
    }
}

TEST (PluginStateRegistry, TellsEachPresetListenerOnceMostRecentlyAddedFirst)
{
    RegistryHost host;
    auto& state = host.state;
    std::vector<std::string> log;
    CountingListener first (log, "first"), second (log, "second");
    state.addListener (&first);
    state.addListener (&second);
    // Adding a listener again neither doubles its calls nor moves it to the front: "first" is
    // still told after "second".
    state.addListener (&first);

    juce::XmlElement document ("PluginState");
    state.updateStateFromXML (&document);
    // The two rounds do not interleave: both listeners hear "before" ahead of the first "loaded".
    // The bare element without children is enough to trigger them.
    EXPECT_EQ (log, (std::vector<std::string>{ "before second", "before first", "loaded second", "loaded first" }));

    // The listeners are declared after the host and so destroyed before it; removing them keeps
    // the registry from holding dangling pointers.
    state.removeListener (&first);
    state.removeListener (&second);
}
