#pragma once

#include "support/WaitUntil.h"

#include <juce_gui_basics/juce_gui_basics.h>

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

    /** After the windows are gone. JUCE destroys a window synchronously, but a hosted editor's window can
        go from the message loop: no window of this process is left when another process goes on. */
    void release()
    {
        if (lock == nullptr)
            return;
        waitUntil ([] { return juce::ComponentPeer::getNumPeers() == 0; });
        lock->exit();
        lock.reset();
    }

private:
    std::unique_ptr<juce::InterProcessLock> lock;
};

} // namespace tarvo::test
