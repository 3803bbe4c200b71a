// The parameter's value model: normalised storage, real-unit range, callbacks, the refresh trigger and the
// base-class texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parameters/ControlRefreshTimer.h"
#include "parameters/ExoAudioParameter.h"
#include "parameters/OnOffParameter.h"
#include "parameters/PercentParameter.h"
#include "parameters/StringListParameter.h"
#include "support/WaitUntil.h"

#include <thread>

using morvish::ExoAudioParameter;

namespace
{
// Several listeners can share one log, so the order of their ids shows the order in which they
// were told. The log is held by reference and must outlive the listener.
class RecordingListener : public ExoAudioParameter::Listener
{
public:
    RecordingListener (std::vector<int>& logToUse, int idToUse) : log (logToUse), id (idToUse) {}
    void parameterChanged (ExoAudioParameter&) override { log.push_back (id); }
    void popupMenuResult (ExoAudioParameter&, int) override {}

private:
    std::vector<int>& log;
    int id;
};

// The default comes first and is in real units, like the start and end. Left out, interval and
// skew give a plain linear range: 6 in -12..12 is stored as (6 + 12) / 24 = 0.75.
std::unique_ptr<ExoAudioParameter> makeParameter (float defaultValue, float start, float end, float interval = 0.0f,
                                                  float skew = 1.0f)
{
    return std::make_unique<ExoAudioParameter> ("p", "Param", defaultValue, start, end, interval, skew);
}
}   // namespace

TEST (ExoAudioParameter, StoresTheDefaultNormalised)
{
    struct Case
    {
        float defaultValue, start, end, skew;
        float expected;
    };
    const Case cases[] = {
        { 1.0f, 0.0f, 24.0f, 1.0f, 1.0f / 24 },   // the Type parameter
        { 0.0f, 0.0f, 1.0f, 1.0f, 0.0f },       { 6.0f, -12.0f, 12.0f, 1.0f, 0.75f },
        { 30.0f, 0.0f, 24.0f, 1.0f, 1.0f },                                            // outside the range: clamped
        { -1.0f, 0.0f, 24.0f, 1.0f, 0.0f },     { 25.0f, 0.0f, 100.0f, 0.5f, 0.5f },   // skewed: 0.25^0.5
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.defaultValue << " in " << c.start << ".." << c.end);
        auto p = makeParameter (c.defaultValue, c.start, c.end, 0.0f, c.skew);
        EXPECT_FLOAT_EQ (p->getDefaultValue(), c.expected);
        EXPECT_FLOAT_EQ (p->getValue(), c.expected);
    }
}

TEST (ExoAudioParameter, MapsNormalisedValuesToRealUnitsClampedAndUnsnapped)
{
    struct Case
    {
        float start, end, interval, skew, normalised;
        float ranged;
    };
    // With a skew the conversion back is start + (end - start) * n^(1 / skew), so 0.5 at skew 0.5
    // gives 0.5^2 = 0.25 of the range. The last row covers normalised 0, where the logarithm has
    // no finite value and the result must still be the start.
    const Case cases[] = {
        { 0.0f, 24.0f, 1.0f, 1.0f, 0.25f, 6.0f },
        { 0.0f, 24.0f, 1.0f, 1.0f, 1.5f / 24, 1.5f },   // the interval does not snap
        { 0.0f, 24.0f, 1.0f, 1.0f, 1.5f, 24.0f },       // stored beyond 1, converted clamped
        { 0.0f, 24.0f, 1.0f, 1.0f, -0.5f, 0.0f },
        { -12.0f, 12.0f, 0.0f, 1.0f, 0.5f, 0.0f },
        { 0.0f, 100.0f, 0.0f, 0.5f, 0.5f, 25.0f },   // skewed: exp (ln (0.5) / 0.5)
        { 0.0f, 100.0f, 0.0f, 0.5f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.normalised << " in " << c.start << ".." << c.end << " skew " << c.skew);
        // The default is the start, so the parameter begins at normalised 0. For the row that sets
        // 0, setValue therefore changes nothing.
        auto p = makeParameter (c.start, c.start, c.end, c.interval, c.skew);
        p->setValue (c.normalised);
        EXPECT_FLOAT_EQ (p->getValue(), c.normalised);   // stored as given
        EXPECT_NEAR (p->getRangedValue(), c.ranged, 1.0e-5f);
    }
}

// Bound functions run inside setValue itself, before it returns, so the calls can be checked
// without dispatching messages. The listeners' refresh is separate and stays pending until it is
// run.
TEST (ExoAudioParameter, RunsEveryCallbackInOrderWithTheRangedValueOnlyWhenTheValueChanges)
{
    auto p = makeParameter (1.0f, 0.0f, 24.0f, 1.0f);
    std::vector<std::pair<int, float>> calls;
    p->addBoundFunction ([&] (float v) { calls.emplace_back (1, v); });
    p->addBoundFunction ([&] (float v) { calls.emplace_back (2, v); });

    p->setValue (0.5f);
    EXPECT_EQ (calls, (std::vector<std::pair<int, float>>{ { 1, 12.0f }, { 2, 12.0f } }));
    EXPECT_TRUE (p->isUpdatePending());

    calls.clear();
    // This runs the refresh left by the first change and clears the pending flag. Without it, the
    // last check could not tell whether the second setValue had asked for another.
    p->handleUpdateNowIfNeeded();
    p->setValue (0.5f);   // the value it already has
    EXPECT_TRUE (calls.empty());
    EXPECT_FALSE (p->isUpdatePending());
}

TEST (ExoAudioParameter, RunsCallbacksOnTheThreadThatSetsTheValue)
{
    auto p = makeParameter (0.0f, 0.0f, 1.0f);
    std::thread::id callbackThread;
    p->addBoundFunction ([&] (float) { callbackThread = std::this_thread::get_id(); });

    std::thread host ([&] { p->setValue (0.7f); });
    // The id has to be read before join. A joined thread reports the default id, which is also
    // what callbackThread holds if the callback never ran, so the comparison would then pass for
    // nothing.
    const auto hostThread = host.get_id();
    host.join();

    EXPECT_EQ (callbackThread, hostThread);
    EXPECT_FLOAT_EQ (p->getValue(), 0.7f);
    p->handleUpdateNowIfNeeded();
}

namespace
{
/** Counts ticks of a timer at the refresh rate: once it has ticked a few times, a refresh that is due has had
    its chance to run. */
struct TickCounter : juce::Timer
{
    TickCounter() { startTimerHz (morvish::ControlRefreshTimer::refreshRateHz); }
    ~TickCounter() override { stopTimer(); }
    void timerCallback() override { ++ticks; }
    int ticks = 0;
};

/** A parameter on a refresh timer, with a listener that logs its refreshes. */
struct RefreshedParameter
{
    RefreshedParameter()
    {
        refresher.add (*parameter);
        parameter->addListener (&listener);
    }

    // The thread is joined before this returns, so the new value is in place. The calling test
    // dispatches no messages meanwhile, so the timer cannot run the refresh before the test has
    // looked at the pending state.
    void setFromHostThread (float value)
    {
        std::thread host ([this, value] { parameter->setValue (value); });
        host.join();
    }

    // The order of these members matters. The log exists before the listener that refers to it,
    // and the refresher is destroyed before the parameter it was given.
    std::unique_ptr<ExoAudioParameter> parameter = makeParameter (0.0f, 0.0f, 1.0f);
    morvish::ControlRefreshTimer refresher;
    std::vector<int> log;
    RecordingListener listener{ log, 1 };
};
}   // namespace

TEST (ExoAudioParameter, AChangeOnAHostThreadPostsNothingAndTheTimerRunsItsRefreshOnce)
{
    RefreshedParameter refreshed;
    auto& p = *refreshed.parameter;
    refreshed.setFromHostThread (0.3f);
    EXPECT_FALSE (p.isUpdatePending());   // nothing posted from that thread
    EXPECT_TRUE (p.isRefreshPending());

    ASSERT_TRUE (tarvo::test::waitUntil ([&] { return ! refreshed.log.empty(); }));
    // The counter starts only after the first refresh has been logged. Its three ticks leave time
    // for a wrongly repeated one to show up as a second entry.
    TickCounter counter;
    ASSERT_TRUE (tarvo::test::waitUntil ([&] { return counter.ticks >= 3; }));
    EXPECT_EQ (refreshed.log, std::vector<int>{ 1 });
    EXPECT_FALSE (p.isRefreshPending());
}

TEST (ExoAudioParameter, NoRefreshRunsOnceTheTimerIsStopped)
{
    RefreshedParameter refreshed;
    auto& p = *refreshed.parameter;
    refreshed.setFromHostThread (0.3f);
    p.setValue (0.6f);   // posted from the message thread too
    // Two refreshes are outstanding here, one waiting for the timer and one posted as a message.
    // Stopping must cancel both, so the test then waits for ticks and also flushes the message
    // queue.
    refreshed.refresher.stop();
    EXPECT_FALSE (p.isRefreshPending());

    TickCounter counter;
    ASSERT_TRUE (tarvo::test::waitUntil ([&] { return counter.ticks >= 3; }));
    ASSERT_TRUE (tarvo::test::flushMessages());
    EXPECT_TRUE (refreshed.log.empty());
}

TEST (ExoAudioParameter, TellsItsListenersAtTheRefreshMostRecentlyAddedFirstAndOnce)
{
    auto p = makeParameter (0.0f, 0.0f, 1.0f);
    std::vector<int> log;
    RecordingListener first (log, 1), second (log, 2);
    p->addListener (&first);
    p->addListener (&second);
    // Adding a listener again neither duplicates it nor moves it. Had it moved to the end, the log
    // would read 1, 2 instead of 2, 1.
    p->addListener (&first);   // already there

    p->setValue (0.25f);
    EXPECT_TRUE (log.empty());   // not before the refresh runs on the message thread
    ASSERT_TRUE (tarvo::test::waitUntil ([&] { return ! log.empty(); }));
    ASSERT_TRUE (tarvo::test::flushMessages());   // and nothing more is on its way
    EXPECT_EQ (log, (std::vector<int>{ 2, 1 }));
}

TEST (ExoAudioParameter, ShowsTheRangedValueWithTwoDecimalsWhateverValueIsAsked)
{
    struct Case
    {
        float start, end, normalised;
        const char* text;
    };
    const Case cases[] = {
        { 0.0f, 1.0f, 0.5f, "0.50" },      { 0.0f, 24.0f, 0.5f, "12.00" }, { 0.0f, 24.0f, 1.5f / 24, "1.50" },
        { -12.0f, 12.0f, 0.0f, "-12.00" }, { 0.0f, 1.0f, 2.0f, "1.00" },   { 0.0f, 1000.0f, 0.12345f, "123.45" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto p = makeParameter (c.start, c.start, c.end);
        // A stored value different from the one asked for shows that getText converts its
        // argument: in 0..1, 0.5 must give "0.50", not "0.75".
        p->setValue (0.75f);
        EXPECT_EQ (p->getText (c.normalised, 100), c.text);
        EXPECT_EQ (p->getText (c.normalised, 1), c.text);   // the length limit does not apply
        p->setValue (c.normalised);
        EXPECT_EQ (p->getCurrentValueAsText(), c.text);
    }
}

TEST (ExoAudioParameter, TellsTheHostTheValuesTextWhateverItsControlsShow)
{
    auto p = makeParameter (0.5f, 0.0f, 1.0f);
    juce::Component parent;
    juce::Slider slider;
    parent.addAndMakeVisible (slider);
    p->bind (&slider, true);
    // A disabled parent makes the slider count as disabled too, yet the text for the host still
    // comes from the value alone.
    parent.setEnabled (false);
    EXPECT_EQ (p->getText (0.25f, 10), "0.25");
    // The control is unbound while it still exists, since the slider is destroyed before the
    // parameter.
    p->unBind();

    auto listed = makeParameter (1.0f, 0.0f, 24.0f, 1.0f);
    juce::ComboBox box;
    box.addItemList ({ "First", "Second" }, 1);
    listed->bind (&box, true);
    // Changing the text without a notification leaves the parameter at its default, so the box and
    // the value disagree. The host text follows the value asked for, 0.5 * 24 = 12, and the
    // display text follows the box.
    box.setText ("Second", juce::dontSendNotification);
    EXPECT_EQ (listed->getText (0.5f, 10), "12.00");
    // The value bubble shows what the box shows.
    EXPECT_EQ (listed->getDisplayText(), "Param: Second");
    listed->unBind();
}

TEST (ExoAudioParameter, NamesItselfWholeWithColonInTheDisplayText)
{
    morvish::PercentParameter amount ("drive", "Amount", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    amount.setValue (0.25f);
    // The length limit is ignored for names as well, even a limit of 0.
    EXPECT_EQ (amount.getName (4), "Amount");
    EXPECT_EQ (amount.getName (0), "Amount");
    EXPECT_EQ (amount.getLabel(), "");
    EXPECT_EQ (amount.getDisplayText(), "Amount: 25.0%");
    EXPECT_EQ (amount.paramID, "drive");
}

TEST (ExoAudioParameter, LooksContinuousAndAutomatableToHostsWhateverItsKind)
{
    const juce::StringArray choices{ "A", "B" };
    std::unique_ptr<ExoAudioParameter> parameters[] = {
        makeParameter (0.0f, 0.0f, 1.0f),
        std::make_unique<morvish::PercentParameter> ("a", "A", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f),
        std::make_unique<morvish::OnOffParameter> ("b", "B", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f),
        std::make_unique<morvish::StringListParameter> ("c", "C", 1.0f, 0.0f, 24.0f, 1.0f, 1.0f, choices),
    };

    // On/off and list parameters must answer just as the plain one does, although their values are
    // choices.
    for (const auto& p : parameters)
    {
        SCOPED_TRACE (p->getName (0));
        EXPECT_FALSE (p->isDiscrete());
        EXPECT_FALSE (p->isBoolean());
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (p->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
    }
}

TEST (ExoAudioParameter, SetRangeMovesABoundSliderAndRerunsTheCallbacks)
{
    auto p = makeParameter (0.0f, 0.0f, 1.0f);
    std::vector<float> calls;
    p->addBoundFunction ([&] (float v) { calls.push_back (v); });
    p->setValue (0.5f);
    calls.clear();

    // The normalised value stays at 0.5 while the range changes under it, so the real value moves
    // from 0.5 to 5 without a callback.
    p->setRange (0.0f, 10.0f, 0.0f, 1.0f);   // no slider bound: the range only
    EXPECT_TRUE (calls.empty());
    EXPECT_FLOAT_EQ (p->getRangedValue(), 5.0f);

    juce::Slider slider;
    p->bind (&slider, true);
    p->setRange (0.0f, 20.0f, 1.0f, 1.0f);
    // The log was not cleared after binding, so the single entry, 0.5 * 20 = 10, also shows that
    // bind ran no callback.
    EXPECT_EQ (calls, std::vector<float>{ 10.0f });
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 20.0);
    EXPECT_DOUBLE_EQ (slider.getValue(), 10.0);
    p->unBind();
    p->handleUpdateNowIfNeeded();
}
