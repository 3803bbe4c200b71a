/*
 * Checks how the tracker tells its listeners about tempo and time signature. A change is stored in
 * public fields and announced by raising a flag; the next timer tick calls the listeners and
 * lowers the flag. Most tests call timerCallback themselves to control the ticks, and the last one
 * waits for the real timer.
 */
#include "state/BPMAndTimeSignature.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace
{
// Recorders share one log, so it also shows which listener was called first.
struct Recorder : morvish::BPMAndTimeSignature::Listener
{
    Recorder (std::vector<juce::String>& logToUse, juce::String nameToUse) : log (logToUse), name (nameToUse) {}

    void tempoChanged (double bpm, int b, int a) override
    {
        // Written in the order of the arguments, b before a.
        log.push_back (name + " " + juce::String (bpm) + " " + juce::String (b) + "/" + juce::String (a));
    }

    std::vector<juce::String>& log;
    juce::String name;
};
}   // namespace

TEST (TempoTracker, StartsAtOneTwentyInFourFourWithItsTimerRunning)
{
    morvish::BPMAndTimeSignature tracker;
    EXPECT_EQ (tracker.bpm, 120.0);
    EXPECT_EQ (tracker.inverseBpm, 1.0 / 120.0);
    EXPECT_EQ (tracker.signatureA, 4);
    EXPECT_EQ (tracker.signatureB, 4);
    EXPECT_FALSE (tracker.changed.load());
    EXPECT_TRUE (tracker.isTimerRunning());
    EXPECT_EQ (tracker.getTimerInterval(), 250);
}

TEST (TempoTracker, TicksTellListenersOnlyAfterAChange)
{
    morvish::BPMAndTimeSignature tracker;
    std::vector<juce::String> log;
    Recorder first (log, "first"), second (log, "second");
    tracker.addListener (&first);
    tracker.addListener (&second);

    // The flag has not been raised yet, so this tick must stay silent.
    tracker.timerCallback();
    EXPECT_TRUE (log.empty());

    tracker.bpm = 90.0;
    tracker.signatureA = 3;
    tracker.signatureB = 8;
    // Assigning the fields notifies nobody; the flag is what makes the next tick report them.
    tracker.changed = true;
    tracker.timerCallback();
    // The second tick must add nothing, because the first one lowered the flag.
    tracker.timerCallback();
    // signatureB is passed first, so 8 and 3 appear as 8/3. The listener added last is called
    // first.
    EXPECT_EQ (log, (std::vector<juce::String>{ "second 90 8/3", "first 90 8/3" }));
    EXPECT_FALSE (tracker.changed.load());
}

TEST (TempoTracker, ListenersSeeTheFlagRaisedAndItIsClearAfterTheTick)
{
    morvish::BPMAndTimeSignature tracker;
    // The flag is not among the callback's arguments, so the listener keeps a reference to the
    // tracker and reads it during the call.
    struct FlagReader : morvish::BPMAndTimeSignature::Listener
    {
        explicit FlagReader (morvish::BPMAndTimeSignature& t) : tracker (t) {}
        void tempoChanged (double, int, int) override { seen.push_back (tracker.changed.load()); }
        morvish::BPMAndTimeSignature& tracker;
        std::vector<bool> seen;
    } first (tracker), second (tracker);
    tracker.addListener (&first);
    tracker.addListener (&second);

    tracker.changed = true;
    tracker.timerCallback();
    // Both listeners ran while the flag was still raised, the last one included.
    EXPECT_EQ (first.seen, std::vector<bool>{ true });
    EXPECT_EQ (second.seen, std::vector<bool>{ true });
    EXPECT_FALSE (tracker.changed.load());

    tracker.timerCallback();
    // Still one entry after a second tick: no listener was called again.
    EXPECT_EQ (first.seen.size(), 1u);
}

TEST (TempoTracker, TheMessageThreadTimerDeliversAChange)
{
    morvish::BPMAndTimeSignature tracker;
    std::vector<juce::String> log;
    Recorder recorder (log, "r");
    tracker.addListener (&recorder);
    // Raised without touching the fields, so the defaults 120 and 4/4 are what gets delivered.
    tracker.changed = true;

    // The timer runs every 250 ms, so the call arrives some time later and the test has to wait
    // for it.
    ASSERT_TRUE (tarvo::test::waitUntil ([&] { return ! log.empty(); }));

    EXPECT_EQ (log, (std::vector<juce::String>{ "r 120 4/4" }));
}
