/*
 * Saves the slot order as a comma list and restores it, each under the array's own lock; a restore
 * ends by telling the listeners.
 */
#include "state/EffectRackOrder.h"

#include "state/ListenerCalls.h"
#include "state/StateText.h"

namespace morvish
{
EffectRackOrder::EffectRackOrder (const juce::String& rackName, int numSlots) : name (rackName)
{
    for (int i = 0; i < numSlots; ++i)
        order.add (i);
}

void EffectRackOrder::writeTo (juce::XmlElement& root) const
{
    const juce::ScopedLock lock (order.getLock());
    juce::Array<int> copy;
    copy.addArray (order);
    root.setAttribute (name, intListToText (copy));
}

void EffectRackOrder::loadFrom (const juce::XmlElement& root)
{
    {
        const juce::ScopedLock lock (order.getLock());
        int numTokens = 0;

        forEachToken (root.getStringAttribute (name), [this, &numTokens] (const char* start, const char* end)
                      { order.set (numTokens++, parseInteger (start, end)); });

        // Slots without a token go back to their own index: with four slots, "1,0" becomes 1, 0,
        // 2, 3.
        for (int j = numTokens; j < order.size(); ++j)
            order.set (j, j);
    }

    // Called after the lock is released, so a listener's work holds up no reader of order.
    callNewestFirst (listeners, [] (Listener& l) { l.rackOrderChanged(); });
}

}   // namespace morvish
