#include "support/WaitUntil.h"

#include <memory>

namespace tarvo::test
{
bool waitUntil (const std::function<bool()>& condition, int deadlineMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

bool flushMessages (int deadlineMs)
{
    // Shared, so that a marker handled after a timeout does not write to a finished frame.
    auto handled = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([handled] { *handled = true; });
    return waitUntil ([handled] { return *handled; }, deadlineMs);
}

}   // namespace tarvo::test
