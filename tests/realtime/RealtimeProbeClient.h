#pragma once

#include "host/ProcessCallObserver.h"
#include "realtime/RealtimeProbe.h"

#include <string>

namespace tarvo::test
{
/** The counting shim's functions, looked up in the running process: there only when the shim is preloaded,
    so that a run without it cannot pass on counts of zero. As an observer it marks the calling thread as
    inside the plug-in's process call. */
class RealtimeProbeClient : public ProcessCallObserver
{
public:
    RealtimeProbeClient();

    bool isLoaded() const noexcept;

    void enteringProcessCall() override { enter(); }
    void leftProcessCall() override { leave(); }

    /** The calling thread's counts start again from zero. */
    void reset() const { resetCounts(); }
    /** The calling thread's counts since its last reset. */
    tarvo_rt_counts read() const;

    /** All the counts on one line, for a failure to show its figures. */
    static std::string describe (const tarvo_rt_counts& counts);

private:
    void (*enter)() = nullptr;
    void (*leave)() = nullptr;
    void (*resetCounts)() = nullptr;
    void (*readCounts) (tarvo_rt_counts*) = nullptr;
};

}   // namespace tarvo::test
