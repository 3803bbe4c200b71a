#pragma once

#include "support/WaitUntil.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tarvo::test
{
/** Held while a test shows windows on the X display. ctest runs test processes side by side on one display,
    and every test that shows a window takes this lock, so that no window of another process covers its
    windows or takes the pointer and the focus from under them (JUCE closes a menu at once when its
    process loses the focus). The lock is per display: test runs on other X servers do not wait. */
class DisplayLock
{
public:
    ~DisplayLock() { release(); }

    void acquire()
    {
        if (lock == nullptr)
        {
            lock = std::make_unique<juce::InterProcessLock> (lockName());
            // Far beyond a whole suite's windows one after another; go on regardless rather than hang a run.
            lock->enter (300000);
        }
    }

    /** After the windows are gone. JUCE destroys a window synchronously, but a menu's or a hosted editor's
        window can go from the message loop: no window of this process is left when another process goes on. */
    void release()
    {
        if (lock == nullptr)
            return;
        waitUntil ([] { return juce::ComponentPeer::getNumPeers() == 0; });
        lock->exit();
        lock.reset();
    }

private:
    static juce::String lockName()
    {
        const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", "none");
        return "tarvo-tests-x11-" + juce::File::createLegalFileName (display.replaceCharacter (':', '_'));
    }

    std::unique_ptr<juce::InterProcessLock> lock;
};

}   // namespace tarvo::test
