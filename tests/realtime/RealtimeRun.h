#pragma once

#include "realtime/RealtimeProbeClient.h"
#include "realtime/RealtimeSession.h"

#include <vector>

namespace tarvo::test
{
struct RealtimeRunResult
{
    tarvo_rt_counts counts{};   // inside the process calls only
    int failedBlocks = 0;
    bool finished = false;   // within the deadline
};

/** Processes the blocks on an audio thread of its own while the calling thread turns the session's UI loop,
    as a host's audio and message threads do; what the probe counted inside the process calls comes back. */
RealtimeRunResult runOnAudioThread (RealtimeSession& session, const RealtimeProbeClient& probe,
                                    const std::vector<RealtimeBlock>& blocks);

}   // namespace tarvo::test
