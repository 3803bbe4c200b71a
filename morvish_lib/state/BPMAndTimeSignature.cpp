#include "state/BPMAndTimeSignature.h"

#include "state/ListenerCalls.h"

namespace morvish
{
BPMAndTimeSignature::BPMAndTimeSignature() { startTimer (timerPeriodMs); }

BPMAndTimeSignature::~BPMAndTimeSignature() { stopTimer(); }

void BPMAndTimeSignature::timerCallback()
{
    if (! changed.load())
        return;

    // Cleared after the calls: a listener still sees the flag raised. A change stored while they run is
    // reported with the next one.
    callNewestFirst (listeners, [this] (Listener& l) { l.tempoChanged (bpm, signatureB, signatureA); });
    changed.store (false);
}

}   // namespace morvish
