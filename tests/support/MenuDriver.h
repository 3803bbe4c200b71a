#pragma once

#include "support/MouseDriver.h"

#include <vector>

namespace tarvo::test
{
/** Answers a modal popup menu from inside its loop: a timer finds the open menu window, records its rows
    and then dismisses it or chooses a row, with a real mouse click or as a screen reader would. A menu
    that is still open after a few seconds is dismissed, so a test never hangs. */
class MenuDriver : private juce::Timer
{
public:
    struct Row
    {
        juce::String text;
        bool isHeader;
        bool canBeChosen;
        juce::Rectangle<int> bounds;   // in the menu window
    };

    enum class Action
    {
        dismiss,
        clickWithMouse,
        pressAccessibly,
        hoverThenDismiss   // the snapshot then shows the named row highlighted
    };

    MenuDriver() = default;
    ~MenuDriver() override;

    /** Waits for the next menu and acts on it; itemText names the row to choose. */
    void answerNextMenu (Action action, const juce::String& itemText = {});

    bool sawMenu() const noexcept { return found; }
    const std::vector<Row>& getRows() const noexcept { return rows; }
    /** The menu window as it looked while open (after the hover, for hoverThenDismiss). */
    juce::Image getMenuSnapshot() const { return snapshot; }
    /** How much the menu window is scaled on screen. */
    float getMenuScale() const noexcept { return menuScale; }

    static juce::Component* findOpenMenuWindow();

private:
    void timerCallback() override;
    void recordRows (juce::Component& window);

    Action action = Action::dismiss;
    juce::String wanted;
    juce::Component::SafePointer<juce::Component> menuWindow;
    std::vector<Row> rows;
    juce::Image snapshot;
    float menuScale = 1.0f;
    int step = 0;
    bool found = false;
    juce::uint32 openedAt = 0;
    MouseDriver mouse;
};

} // namespace tarvo::test
