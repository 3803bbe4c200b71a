#pragma once

#include "host/ProcessCallObserver.h"
#include "realtime/RealtimeBlocks.h"

#include <juce_core/juce_core.h>

namespace tarvo::test
{
/** One loaded and prepared plug-in instance in one format, driven as a host drives it: blocks on the
    audio thread, the editor and the UI loop on the message thread. */
class RealtimeSession
{
public:
    virtual ~RealtimeSession() = default;

    /** Empty when the instance is loaded and prepared; otherwise what failed. */
    virtual juce::String getError() const = 0;

    /** Message thread: opens the plug-in's editor in a window of the host's; false when it does not open. */
    virtual bool openEditor() = 0;
    virtual void closeEditor() = 0;
    /** Message thread: one turn of the host's UI loop. */
    virtual void pumpUi() = 0;

    /** Audio thread: the host's work for the block, then the plug-in's process call, which observer is told
        about. False when the plug-in reports a failure or leaves a sample that is not clean. */
    virtual bool processBlock (const RealtimeBlock& block, ProcessCallObserver& observer) = 0;

    /** How many different parameters the blocks change, the wrapper's own included. */
    virtual int getNumParametersChanged() const = 0;
};

}   // namespace tarvo::test
