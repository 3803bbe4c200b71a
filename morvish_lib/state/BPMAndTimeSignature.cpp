#include "state/BPMAndTimeSignature.h"

#include "state/ListenerCalls.h"

namespace morvish
{
BPMAndTimeSignature::BPMAndTimeSignature()
{
    startTimer (timerPeriodMs);
}

BPMAndTimeSignature::~BPMAndTimeSignature()
{
    stopTimer();
}

void BPMAndTimeSignature::timerCallback()
{
    // Cleared before the calls, so a change stored while the listeners run is reported on the next tick.
    if (! changed.exchange (false))
        return;

    callNewestFirst (listeners, [this] (Listener& l) { l.tempoChanged (bpm, signatureB, signatureA); });
}

} // namespace morvish
