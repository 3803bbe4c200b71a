// A host calls a plug-in's process function on its audio thread, where anything that can block makes the
// audio drop out: allocating, calling the system, waiting for a lock another thread holds. The counting
// shim (RealtimeProbe.c, preloaded by ctest) counts those inside each process call of the built bundles
// while the host automates every parameter in every block, switches both bypasses, and goes through every
// block size, with the editor closed and open.

#include <gtest/gtest.h>

#include "realtime/Lv2RealtimeSession.h"
#include "realtime/RealtimeRun.h"
#include "realtime/Vst3RealtimeSession.h"
#include "support/DisplayLock.h"
#include "support/Watchdog.h"

#include <iostream>
#include <utility>

namespace
{
using namespace tarvo::test;

enum class Format
{
    vst3,
    lv2
};

struct RealtimeCase
{
    const char* name;
    Format format;
    int numChannels;
    bool editorOpen;
    bool silentInput;
};

void PrintTo (const RealtimeCase& c, std::ostream* os) { *os << c.name; }

// The LV2 is stereo only.
const RealtimeCase cases[] = {
    { "Vst3MonoSignal", Format::vst3, 1, false, false },
    { "Vst3MonoSilence", Format::vst3, 1, false, true },
    { "Vst3StereoSignal", Format::vst3, 2, false, false },
    { "Vst3StereoSilence", Format::vst3, 2, false, true },
    { "Vst3MonoSignalEditorOpen", Format::vst3, 1, true, false },
    { "Vst3MonoSilenceEditorOpen", Format::vst3, 1, true, true },
    { "Vst3StereoSignalEditorOpen", Format::vst3, 2, true, false },
    { "Vst3StereoSilenceEditorOpen", Format::vst3, 2, true, true },
    { "Lv2StereoSignal", Format::lv2, 2, false, false },
    { "Lv2StereoSilence", Format::lv2, 2, false, true },
    { "Lv2StereoSignalEditorOpen", Format::lv2, 2, true, false },
    { "Lv2StereoSilenceEditorOpen", Format::lv2, 2, true, true },
};

class RealtimeHost : public ::testing::TestWithParam<RealtimeCase>
{
protected:
    void TearDown() override
    {
        // The instance goes before the library or world that it came from.
        session.reset();
        vst3.reset();
        lv2.reset();
    }

    void makeSession (const RealtimeCase& c)
    {
        if (c.format == Format::vst3)
        {
            vst3 = std::make_unique<Vst3Module> (juce::File (TARVO_VST3_BUNDLE));
            ASSERT_TRUE (vst3->isLoaded()) << vst3->getError();
            session = std::make_unique<Vst3RealtimeSession> (*vst3, c.numChannels, c.silentInput);
        }
        else
        {
            lv2 = std::make_unique<Lv2World> (juce::File (TARVO_LV2_BUNDLE));
            session = std::make_unique<Lv2RealtimeSession> (*lv2, c.silentInput);
        }
        ASSERT_TRUE (session->getError().isEmpty()) << session->getError();
    }

    DisplayLock display;   // no other test's window is covered by the editor; released after the session
    std::unique_ptr<Vst3Module> vst3;
    std::unique_ptr<Lv2World> lv2;
    std::unique_ptr<RealtimeSession> session;
};

void expectNothingThatBlocks (const tarvo_rt_counts& n, int numParametersChanged)
{
    const std::pair<const char*, unsigned long> forbidden[] = {
        { "allocations", n.allocations },
        { "frees", n.frees },
        { "writes", n.writes },
        { "reads", n.reads },
        { "polls", n.polls },
        { "sleeps and yields", n.sleeps },
        { "syscall() calls", n.syscalls },
        { "condition waits", n.condition_waits },
        { "semaphore waits", n.semaphore_waits },
        { "contended locks", n.contended_locks },
        { "rwlock locks", n.rwlock_locks },
        { "spin locks", n.spin_locks },
    };
    for (const auto& [what, count] : forbidden)
        EXPECT_EQ (count, 0u) << what << " inside the process calls";

    // The processor's callback lock (recursive: the Type change takes it again inside the call) and JUCE's
    // listener lock of each parameter that changed.
    EXPECT_LE (n.distinct_mutexes, 1u + (unsigned long) numParametersChanged) << "different mutexes locked";
    EXPECT_EQ (n.untracked_mutexes, 0u) << "locks of mutexes beyond the probe's list";
}
}   // namespace

TEST_P (RealtimeHost, ProcessCallsNeitherAllocateNorCallTheSystemNorWait)
{
    const auto& c = GetParam();
    const RealtimeProbeClient probe;
    ASSERT_TRUE (probe.isLoaded()) << "the counting shim is not loaded: run through ctest, which preloads it, or with "
                                      "LD_PRELOAD=" TARVO_RT_PROBE_LIBRARY;

    if (c.editorOpen)
        display.acquire();   // before the watchdog: other tests' windows may hold the display a while

    const Watchdog watchdog (std::string ("the real-time run ") + c.name, std::chrono::seconds (120));
    makeSession (c);
    if (HasFatalFailure())
        return;
    if (c.editorOpen)
    {
        ASSERT_TRUE (session->openEditor()) << session->getError();
    }

    const auto result = runOnAudioThread (*session, probe, makeRealtimeBlocks());
    session->closeEditor();
    display.release();

    std::cout << c.name << ": " << RealtimeProbeClient::describe (result.counts) << std::endl;
    ASSERT_TRUE (result.finished) << "the audio thread did not finish its blocks";
    EXPECT_EQ (result.failedBlocks, 0) << "blocks that failed or left samples that are not clean";
    expectNothingThatBlocks (result.counts, session->getNumParametersChanged());
}

INSTANTIATE_TEST_SUITE_P (Cases, RealtimeHost, ::testing::ValuesIn (cases),
                          [] (const ::testing::TestParamInfo<RealtimeCase>& tested) { return tested.param.name; });
