#include "support/MenuDriver.h"

#include "support/WaitUntil.h"

namespace tarvo::test
{
namespace
{
// JUCE's menu ignores a mouse-up during its first 250 ms, so that the click that opened it chooses
// nothing: a click on a row is pressed only once the menu has been open longer than that.
constexpr juce::uint32 juceMenuIgnoresClicksForMs = 250;
constexpr int timerIntervalMs = 10;

bool isHighlighted (juce::Component& row)
{
    // JUCE gives a highlighted row the accessibility focus.
    auto* handler = row.getAccessibilityHandler();
    return handler != nullptr && handler->hasFocus (false);
}
}   // namespace

MenuDriver::~MenuDriver() { stopTimer(); }

juce::Component* MenuDriver::findOpenMenuWindow()
{
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
    {
        auto* c = juce::Desktop::getInstance().getComponent (i);
        if (c == nullptr || ! c->isVisible())
            continue;

        if (auto* handler = c->getAccessibilityHandler())
            if (handler->getRole() == juce::AccessibilityRole::popupMenu)
                return c;
    }

    return nullptr;
}

void MenuDriver::answerNextMenu (Action newAction, const juce::String& itemText)
{
    action = newAction;
    wanted = itemText;
    menuWindow = nullptr;
    target = nullptr;
    rows.clear();
    snapshot = {};
    step = Step::waitForMenu;
    found = false;
    gaveUpOnMenu = false;
    startTimer (timerIntervalMs);
}

bool MenuDriver::waitUntilDone()
{
    // The menu's result reaches its callback through the message queue after the menu has closed.
    return waitUntil ([this] { return found && step == Step::finished; }) && flushMessages();
}

void MenuDriver::recordRows (juce::Component& window)
{
    rows.clear();

    for (auto* child : window.getChildren())
    {
        Row row{ {}, child->getNumChildComponents() > 0, false, child->getBounds() };

        if (auto* handler = child->getAccessibilityHandler())
        {
            row.text = handler->getTitle();
            row.canBeChosen = handler->getActions().contains (juce::AccessibilityActionType::press);
        }

        rows.push_back (row);
    }

    snapshot = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    // The window's size on screen over its size in its own coordinates.
    if (auto* peer = window.getPeer(); peer != nullptr && window.getHeight() > 0)
        menuScale = (float) peer->getBounds().getHeight() / (float) window.getHeight();
}

juce::Component* MenuDriver::findRow (const juce::String& text) const
{
    if (menuWindow == nullptr)
        return nullptr;

    for (auto* child : menuWindow->getChildren())
        if (auto* handler = child->getAccessibilityHandler())
            if (handler->getTitle() == text)
                return child;

    return nullptr;
}

void MenuDriver::finish (bool dismiss)
{
    step = Step::waitForClose;
    if (dismiss)
        juce::PopupMenu::dismissAllActiveMenus();
}

void MenuDriver::timerCallback()
{
    if (step == Step::finished)
    {
        stopTimer();
        return;
    }

    if (step == Step::waitForMenu)
    {
        auto* window = findOpenMenuWindow();
        if (window == nullptr || ! window->isShowing() || window->getPeer() == nullptr ||
            window->getNumChildComponents() == 0)
            return;

        menuWindow = window;
        found = true;
        openedAt = juce::Time::getMillisecondCounter();
        recordRows (*window);

        // A click releases its button while the menu it opened is up.
        MouseDriver::releaseHeldButtons();

        if (action == Action::dismiss)
            return finish (true);

        target = findRow (wanted);
        if (target == nullptr)
            return finish (true);   // the recorded rows tell the test what there was

        if (action == Action::pressAccessibly)
        {
            const auto pressed =
                target->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
            return finish (! pressed);
        }

        step = Step::hover;
    }

    // The menu has closed: chosen, dismissed, or closed by JUCE itself.
    if (menuWindow == nullptr || ! menuWindow->isCurrentlyModal (false))
    {
        step = Step::finished;
        stopTimer();
        return;
    }

    if (step == Step::waitForClose)
        return;

    if (target == nullptr || juce::Time::getMillisecondCounter() - openedAt > (juce::uint32) generousDeadlineMs)
    {
        gaveUpOnMenu = true;
        return finish (true);
    }

    const auto centre = MouseDriver::centreOf (*target);

    switch (step)
    {
        case Step::hover:
        case Step::waitForHighlight:
            // A move over the row highlights it; repeated until it has.
            if (! isHighlighted (*target))
            {
                mouse.move (*target, centre);
                step = Step::waitForHighlight;
                return;
            }

            if (action == Action::hoverThenDismiss)
            {
                snapshot = menuWindow->createComponentSnapshot (menuWindow->getLocalBounds(), true, 1.0f);
                return finish (true);
            }

            step = Step::press;
            return;

        case Step::press:
            if (juce::Time::getMillisecondCounter() - openedAt <= juceMenuIgnoresClicksForMs)
                return;

            mouse.down (*target, centre);
            step = Step::release;
            return;

        case Step::release:
            mouse.up (*target, centre);
            // The menu handles the click at once: still open now, the row could not be chosen.
            finish (menuWindow != nullptr && menuWindow->isCurrentlyModal (false));
            return;

        case Step::waitForMenu:
        case Step::waitForClose:
        case Step::finished:
            return;
    }
}

}   // namespace tarvo::test
