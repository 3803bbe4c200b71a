#include "support/MenuDriver.h"

namespace tarvo::test
{
namespace
{
constexpr juce::uint32 giveUpAfterMs = 4000;
// JUCE ignores a mouse-up in a menu during its first 250 ms, so that the opening click picks nothing.
constexpr juce::uint32 menuSettleMs = 300;
} // namespace

MenuDriver::~MenuDriver()
{
    stopTimer();
}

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
    rows.clear();
    step = 0;
    found = false;
    startTimer (20);
}

void MenuDriver::recordRows (juce::Component& window)
{
    rows.clear();

    for (auto* child : window.getChildren())
    {
        Row row { {}, child->getNumChildComponents() > 0, false, child->getBounds() };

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

void MenuDriver::timerCallback()
{
    if (found && menuWindow == nullptr)
    {
        stopTimer();   // the menu has closed
        return;
    }

    if (menuWindow == nullptr)
    {
        auto* window = findOpenMenuWindow();
        if (window == nullptr || window->getNumChildComponents() == 0)
            return;

        menuWindow = window;
        found = true;
        openedAt = juce::Time::getMillisecondCounter();
        recordRows (*window);
    }

    const auto elapsed = juce::Time::getMillisecondCounter() - openedAt;

    if (elapsed > giveUpAfterMs || action == Action::dismiss)
    {
        stopTimer();
        juce::PopupMenu::dismissAllActiveMenus();
        return;
    }

    juce::Component* target = nullptr;
    for (auto* child : menuWindow->getChildren())
        if (auto* handler = child->getAccessibilityHandler())
            if (handler->getTitle() == wanted)
                target = child;

    if (target == nullptr)
    {
        stopTimer();
        juce::PopupMenu::dismissAllActiveMenus();
        return;
    }

    if (action == Action::pressAccessibly)
    {
        stopTimer();
        if (! target->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press))
            juce::PopupMenu::dismissAllActiveMenus();
        return;
    }

    const auto centre = MouseDriver::centreOf (*target);

    if (action == Action::hoverThenDismiss)
    {
        if (step == 0)
        {
            mouse.move (*target, centre);
            step = 1;
        }
        else if (elapsed > menuSettleMs)
        {
            stopTimer();
            snapshot = menuWindow->createComponentSnapshot (menuWindow->getLocalBounds(), true, 1.0f);
            juce::PopupMenu::dismissAllActiveMenus();
        }
        return;
    }

    // A real click: hover first, press once the menu has settled, release.
    if (step == 0)
    {
        mouse.move (*target, centre);
        step = 1;
    }
    else if (step == 1 && elapsed > menuSettleMs)
    {
        mouse.down (*target, centre);
        step = 2;
    }
    else if (step == 2)
    {
        step = 3;
        mouse.up (*target, centre);
    }
    else if (step == 3 && elapsed > menuSettleMs + 1000)
    {
        // The click did not choose anything (a disabled row): close the menu.
        stopTimer();
        juce::PopupMenu::dismissAllActiveMenus();
    }
}

} // namespace tarvo::test
