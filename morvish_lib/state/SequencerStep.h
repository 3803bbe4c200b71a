#pragma once

namespace morvish
{
/** One step of the sequencer. */
struct SequencerStep
{
    int intA = 0;
    int intB = 0;
    float value = 0.5f;
    /** Not in the document. */
    float scale = 1.0f;
    bool flag = false;
};

}   // namespace morvish
