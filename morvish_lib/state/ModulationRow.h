#pragma once

#include <juce_core/juce_core.h>

namespace morvish
{
/** One row of the modulation matrix. "---" in a name means that nothing is chosen. */
struct ModulationRow
{
    bool enabled = false;
    juce::String sourceName{ "---" };
    juce::String destName{ "---" };
    int source = 0;
    int dest = 0;
    int index = 0;
    float modAmt = 0.0f;
    /** Not in the document. */
    int requestedDest = 0;
};

}   // namespace morvish
