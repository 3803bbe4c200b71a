/*
 * Runs the blocks on a second thread while the calling thread pumps the UI until that thread is
 * done or the wait gives up. The counts belong to a thread, so both the reset and the read happen
 * on the audio thread.
 */
#include "realtime/RealtimeRun.h"

#include "support/WaitUntil.h"

#include <atomic>
#include <thread>

namespace tarvo::test
{
RealtimeRunResult runOnAudioThread (RealtimeSession& session, const RealtimeProbeClient& probe,
                                    const std::vector<RealtimeBlock>& blocks)
{
    RealtimeRunResult result;
    std::atomic<bool> done{ false };
    auto marks = probe;   // a copy of four function pointers, for the audio thread alone

    std::thread audio (
        [&]
        {
            marks.reset();
            for (const auto& block : blocks)
                if (! session.processBlock (block, marks))
                    ++result.failedBlocks;
            result.counts = marks.read();
            done.store (true);
        });

    result.finished = waitUntil (
        [&]
        {
            session.pumpUi();
            return done.load();
        });
    // Needed after a timeout too: the thread writes to locals of this function.
    audio.join();
    return result;
}

}   // namespace tarvo::test
