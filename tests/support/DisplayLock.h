#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace tarvo::test
{
/** Held while a test shows windows on the X display. ctest runs test processes side by side on one display,
    and the GUI tests' windows (tests/support/MouseDriver) take the same lock, so that no window of another
    process covers theirs or takes the pointer and focus from under them. */
class DisplayLock
{
public:
    ~DisplayLock() { release(); }

    void acquire()
    {
        if (lock == nullptr)
        {
            lock = std::make_unique<juce::InterProcessLock> ("tarvo-tests-x11-pointer");
            lock->enter (60000); // go on regardless rather than hang a run
        }
    }

    /** After the windows are gone: their destruction reaches the X server before another process goes on. */
    void release()
    {
        if (lock == nullptr)
            return;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        lock->exit();
        lock.reset();
    }

private:
    std::unique_ptr<juce::InterProcessLock> lock;
};

} // namespace tarvo::test
