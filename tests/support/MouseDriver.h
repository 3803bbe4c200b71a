#pragma once

#include "support/DisplayLock.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvo::test
{
/** A borderless desktop window (a real X window under Xvfb) holding one component.

    The X pointer and the input focus are shared by every process on the display, and ctest runs test
    processes side by side: a window holds a lock across processes for its whole life, so that no other
    test moves the pointer or takes the focus under it. */
class TestWindow : public juce::Component
{
public:
    explicit TestWindow (juce::Component& content, juce::LookAndFeel* lookAndFeel = nullptr);
    ~TestWindow() override;

private:
    DisplayLock displayLock;
};

/** Feeds mouse events into JUCE the way the X11 layer does: the X pointer is warped to the spot (so that
    JUCE's pointer queries agree) and the window's peer gets the event, so JUCE's own hit-testing,
    enter/exit tracking, click counting, dragging and modal blocking all run. */
class MouseDriver
{
public:
    void move (juce::Component& c, juce::Point<float> local);
    void down (juce::Component& c, juce::Point<float> local,
               juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void drag (juce::Component& c, juce::Point<float> local);
    void up (juce::Component& c, juce::Point<float> local);
    void click (juce::Component& c, juce::Point<float> local,
                juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void doubleClick (juce::Component& c, juce::Point<float> local);
    /** A press, a drag in steps to the end point and a release. */
    void dragBetween (juce::Component& c, juce::Point<float> from, juce::Point<float> to, int steps);
    /** Moves the pointer out of the component, into a corner of its window. */
    void leave (juce::Component& c);

    static juce::Point<float> centreOf (const juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

    /** Releases whatever mouse button is down where the pointer is, whichever driver pressed it. */
    static void releaseHeldButtons();

private:
    void send (juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods);
    /** Event times of every driver in the process, in order. */
    static juce::int64 nextTime (int advance = 5);

    juce::ModifierKeys held;
};

}   // namespace tarvo::test
