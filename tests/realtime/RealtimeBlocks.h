#pragma once

#include <vector>

namespace tarvo::test
{
/** What a host does in one block of a real-time run. */
struct RealtimeBlock
{
    int numSamples = 0;
    float amount = 0.0f;           // normalised
    int type = 1;                  // the Type parameter's real value, one of the eight labelled ones
    bool productBypass = false;    // the processor's own Bypass parameter
    bool hostBypass = false;       // the wrapper's: VST3's kIsBypass parameter, LV2's lv2:enabled port off
    bool separateOutput = false;   // VST3: outputs in buffers of their own rather than in place
};

/** The largest block of the run; the plug-in is prepared for it. */
constexpr int realtimeMaxBlockSize = 4096;
/** The parameters a run changes: Amount, Type and the processor's Bypass. */
constexpr int realtimeProductParametersChanged = 3;

/** Every block size a host uses, from 1 to realtimeMaxBlockSize, several blocks of each; every parameter
    changes in every block, and each bypass goes on and off within each size, so that every size is also
    processed with both bypasses off. */
std::vector<RealtimeBlock> makeRealtimeBlocks();

}   // namespace tarvo::test
