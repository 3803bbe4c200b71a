#pragma once

#include "support/MouseDriver.h"

#include <vector>

namespace tarvo::test
{
/** Answers a popup menu from inside its loop (a modal menu runs its own loop inside the click that
    opened it): a timer finds the open menu window once it is showing with its rows, records the rows,
    releases the mouse button of the click that opened it (as a real click does while the menu is up)
    and then dismisses it or chooses a row by its text, with a real mouse click or as a screen reader
    would. Each step waits for the state it needs, never for a time. A menu still open long after
    any step could need is dismissed, so a test never hangs. */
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

    /** For a menu that opens after the click has returned (a combo box's list): waits until the menu
        has been seen, has closed and the menu's result has been delivered. */
    bool waitUntilDone();

    bool sawMenu() const noexcept { return found; }
    /** Whether the menu had to be closed because a step never became possible. */
    bool gaveUp() const noexcept { return gaveUpOnMenu; }
    const std::vector<Row>& getRows() const noexcept { return rows; }
    /** The menu window as it looked while open (after the hover, for hoverThenDismiss). */
    juce::Image getMenuSnapshot() const { return snapshot; }
    /** How much the menu window is scaled on screen. */
    float getMenuScale() const noexcept { return menuScale; }

    static juce::Component* findOpenMenuWindow();

private:
    enum class Step
    {
        waitForMenu,
        hover,
        waitForHighlight,
        press,
        release,
        waitForClose,
        finished
    };

    void timerCallback() override;
    void recordRows (juce::Component& window);
    juce::Component* findRow (const juce::String& text) const;
    void finish (bool dismiss);

    Action action = Action::dismiss;
    juce::String wanted;
    juce::Component::SafePointer<juce::Component> menuWindow;
    juce::Component::SafePointer<juce::Component> target;
    std::vector<Row> rows;
    juce::Image snapshot;
    float menuScale = 1.0f;
    Step step = Step::finished;
    bool found = false;
    bool gaveUpOnMenu = false;
    juce::uint32 openedAt = 0;
    MouseDriver mouse;
};

}   // namespace tarvo::test
