#pragma once

#include <string>

/** What the process has used so far: CPU time of all its threads, resident memory now and at its peak. */
struct ProcessFigures
{
    double cpuMs = 0.0;
    double wallMs = 0.0;
    double residentMB = 0.0;
    double peakMB = 0.0;

    static ProcessFigures now();

    /** "label: wall W ms, CPU C ms, resident +R MB (R MB), peak +P MB (P MB)" against an earlier sample. */
    std::string since (const ProcessFigures& before, const std::string& label) const;
};
