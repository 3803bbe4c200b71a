/*
 * Samples the process's clocks and memory counters into a plain value, and formats the difference
 * between two samples as one line. Call now() before and after the work, then since() on the later
 * sample with the earlier one as its argument.
 */
#include "ProcessFigures.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sys/resource.h>

namespace
{
/** A "VmRSS:   1234 kB" line of /proc/self/status, in megabytes. */
double statusMB (const std::string& key)
{
    std::ifstream status ("/proc/self/status");
    std::string name;
    // Takes the first word of a line and skips the rest; a missing file or key ends the loop and
    // gives 0.
    while (status >> name)
    {
        if (name == key + ":")
        {
            double kB = 0.0;
            status >> kB;
            return kB / 1024.0;
        }
        status.ignore (1 << 16, '\n');
    }
    return 0.0;
}

double millis (const timeval& t) { return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0; }
}   // namespace

ProcessFigures ProcessFigures::now()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    ProcessFigures f;
    f.cpuMs = millis (usage.ru_utime) + millis (usage.ru_stime);
    // The steady clock's epoch is arbitrary, so wallMs has a meaning only as a difference between
    // two samples.
    f.wallMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
    f.residentMB = statusMB ("VmRSS");
    f.peakMB = statusMB ("VmHWM");
    return f;
}

std::string ProcessFigures::since (const ProcessFigures& before, const std::string& label) const
{
    char line[256];
    std::snprintf (line, sizeof (line),
                   "%-34s wall %7.1f ms  CPU %7.1f ms  resident %+6.1f MB (%.1f)  peak %+6.1f MB (%.1f)",
                   (label + ":").c_str(), wallMs - before.wallMs, cpuMs - before.cpuMs, residentMB - before.residentMB,
                   residentMB, peakMB - before.peakMB, peakMB);
    return line;
}
