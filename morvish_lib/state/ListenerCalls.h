#pragma once

#include <juce_core/juce_core.h>

namespace morvish
{
/** Calls call (listener) for each listener, the most recently added first. A listener may remove itself
    (or others) from inside the call: indices are re-checked on each step. */
template <typename ListenerType, typename Call>
void callNewestFirst (const juce::Array<ListenerType*>& listeners, Call&& call)
{
    for (int i = listeners.size(); --i >= 0;)
        if (auto* listener = listeners[i])
            call (*listener);
}

}   // namespace morvish
