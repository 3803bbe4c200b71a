#include "support/MouseDriver.h"

#include "support/WaitUntil.h"

namespace tarvo::test
{
TestWindow::TestWindow (juce::Component& content, juce::LookAndFeel* lf)
{
    displayLock.acquire();

    // The pointer starts outside the window: had the last test left it where this window appears,
    // JUCE would see it over a component before the test's first move.
    juce::Desktop::setMousePosition ({ 0, 0 });

    if (lf != nullptr)
        setLookAndFeel (lf);

    // A margin round the content gives the pointer somewhere to go when it leaves.
    constexpr int margin = 10;
    setOpaque (true);
    content.setTopLeftPosition (margin, margin);
    addAndMakeVisible (content);
    setBounds (40, 40, content.getWidth() + 2 * margin, content.getHeight() + 2 * margin);
    addToDesktop (0);
    setVisible (true);

    // JUCE closes a popup menu at once while none of the process's windows has the X input focus;
    // without a window manager nobody else gives it one. The window takes it once the X server
    // has mapped it.
    setWantsKeyboardFocus (true);
    const auto focused = waitUntil (
        [this]
        {
            auto* peer = getPeer();
            if (peer == nullptr)
                return false;
            if (! peer->isFocused())
                peer->grabFocus();
            return peer->isFocused();
        });
    jassert (focused);
    grabKeyboardFocus();

    // JUCE only delivers the pointer to a window that no other window covers at that spot; wait until
    // a window left behind by another test process (its destruction still in flight) is gone.
    const auto centre = getLocalBounds().getCentre();
    const auto uncovered = waitUntil (
        [this, centre]
        {
            auto* peer = getPeer();
            return peer != nullptr && peer->contains (centre, true);
        });
    jassert (uncovered);
    juce::ignoreUnused (focused, uncovered);
}

TestWindow::~TestWindow()
{
    removeFromDesktop();
    setLookAndFeel (nullptr);
    displayLock.release();
}

juce::int64 MouseDriver::nextTime (int advance)
{
    static juce::int64 time = 0;
    time = juce::jmax (time + advance, juce::Time::currentTimeMillis());
    return time;
}

void MouseDriver::releaseHeldButtons()
{
    if (! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();

    // During a press the source's component is the one pressed, even where the pointer has moved on.
    auto* pressed = source.getComponentUnderMouse();
    auto* peer = pressed != nullptr ? pressed->getPeer() : nullptr;
    if (peer == nullptr)
        return;

    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                            peer->globalToLocal (source.getScreenPosition()), juce::ModifierKeys::currentModifiers,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            nextTime());
}

void MouseDriver::send (juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods)
{
    auto* peer = c.getPeer();
    jassert (peer != nullptr);
    if (peer == nullptr)
        return;

    const auto screen = c.localPointToGlobal (local);
    juce::Desktop::setMousePosition (screen.roundToInt());

    // As JUCE's X11 layer does: the global modifiers first, a press brings the window to the front.
    const bool press = mods.isAnyMouseButtonDown() && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    juce::ModifierKeys::currentModifiers = mods;
    if (press)
        peer->toFront (true);

    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (screen), mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            nextTime());
}

void MouseDriver::move (juce::Component& c, juce::Point<float> local) { send (c, local, held); }

void MouseDriver::down (juce::Component& c, juce::Point<float> local, juce::ModifierKeys buttons)
{
    move (c, local);
    held = buttons;
    send (c, local, held);
}

void MouseDriver::drag (juce::Component& c, juce::Point<float> local) { send (c, local, held); }

void MouseDriver::up (juce::Component& c, juce::Point<float> local)
{
    held = held.withoutMouseButtons();
    send (c, local, held);
}

void MouseDriver::click (juce::Component& c, juce::Point<float> local, juce::ModifierKeys buttons)
{
    // Clicks far apart in time, so that two of them never count as a double-click.
    nextTime (1000);
    down (c, local, buttons);
    up (c, local);
}

void MouseDriver::doubleClick (juce::Component& c, juce::Point<float> local)
{
    nextTime (1000);
    down (c, local);
    up (c, local);
    down (c, local);
    up (c, local);
}

void MouseDriver::dragBetween (juce::Component& c, juce::Point<float> from, juce::Point<float> to, int steps)
{
    nextTime (1000);
    down (c, from);

    for (int i = 1; i <= steps; ++i)
        drag (c, from + (to - from) * ((float) i / (float) steps));

    up (c, to);
}

void MouseDriver::leave (juce::Component& c)
{
    auto* top = c.getTopLevelComponent();
    send (*top, { 1.0f, 1.0f }, held);
}

}   // namespace tarvo::test
