/*
 * Finds the four control functions of the counting shim by name when the client is constructed and
 * keeps them as plain function pointers. Ask isLoaded() first: reset(), read() and the observer
 * callbacks call through the pointers without checking them for null.
 */
#include "realtime/RealtimeProbeClient.h"

#include <dlfcn.h>

#include <sstream>

namespace tarvo::test
{
namespace
{
template <typename Function>
void lookUp (Function& function, const char* name)
{
    // RTLD_DEFAULT searches what the process has already loaded, so the test program needs no link
    // to the shim; a name that is not found leaves the pointer null.
    function = reinterpret_cast<Function> (dlsym (RTLD_DEFAULT, name));
}
}   // namespace

RealtimeProbeClient::RealtimeProbeClient()
{
    lookUp (enter, "tarvo_rt_probe_enter");
    lookUp (leave, "tarvo_rt_probe_leave");
    lookUp (resetCounts, "tarvo_rt_probe_reset");
    lookUp (readCounts, "tarvo_rt_probe_read");
}

bool RealtimeProbeClient::isLoaded() const noexcept
{
    return enter != nullptr && leave != nullptr && resetCounts != nullptr && readCounts != nullptr;
}

tarvo_rt_counts RealtimeProbeClient::read() const
{
    tarvo_rt_counts counts{};
    readCounts (&counts);
    return counts;
}

std::string RealtimeProbeClient::describe (const tarvo_rt_counts& c)
{
    std::ostringstream line;
    line << "allocations " << c.allocations << ", frees " << c.frees << ", writes " << c.writes << ", reads " << c.reads
         << ", polls " << c.polls << ", sleeps " << c.sleeps << ", syscalls " << c.syscalls << " (futex " << c.futexes
         << "), condition waits " << c.condition_waits << ", semaphore waits " << c.semaphore_waits << ", mutex locks "
         << c.mutex_locks << " on " << c.distinct_mutexes << (c.untracked_mutexes > 0 ? "+" : "")
         << " mutexes, contended " << c.contended_locks << ", rwlocks " << c.rwlock_locks << ", spin locks "
         << c.spin_locks;
    return line.str();
}

}   // namespace tarvo::test
