/*
 * Drives the binding between parameters and controls from both sides: user changes must reach the
 * host as begin, perform and end events, and host changes must reach the controls without an echo.
 * The fixture supplies the parameters, the controls and a recorder whose sequence() spells the
 * events as B, P and E. A host change moves a control only when a refresh runs on the message
 * thread, so the place of refreshesHaveRun() in a test decides whether a user action falls before
 * or after that refresh.
 */
#include <gtest/gtest.h>

#include "parameters/StringListParameter.h"
#include "support/ProductWidgetsTest.h"

#include <atomic>
#include <thread>

using tarvo::test::GestureRecorder;
using tarvo::test::MenuDriver;
using tarvo::test::MouseDriver;
using tarvo::test::TestWindow;
using tarvo::test::waitUntil;
using Kind = GestureRecorder::Kind;

namespace
{
using ControlBindingTest = tarvo::test::ProductWidgetsTest;

TEST_F (ControlBindingTest, SliderDragFromMinimumToMaximumIsOneGestureWithAPerformPerValue)
{
    drive->bind (&knob, true);
    ASSERT_EQ (knob.getValue(), 0.0);

    // Up by more than JUCE's 250-pixel drag sensitivity takes a vertical-drag knob to its maximum.
    const auto centre = MouseDriver::centreOf (knob);
    // Screen y grows downwards, so subtracting 300 drags upwards, in 12 steps.
    mouse.dragBetween (knob, centre, centre - juce::Point<float> (0.0f, 300.0f), 12);
    ASSERT_TRUE (refreshesHaveRun());

    const auto values = host.performedValues();
    ASSERT_GE (values.size(), 2u);
    // Three performed values, for example, must read "BPPPE": one gesture around them all, not one
    // for each step.
    EXPECT_EQ (host.sequence(), "B" + juce::String::repeatedString ("P", (int) values.size()) + "E");
    // An upward drag must not step back on its way, so the values arrive in ascending order.
    EXPECT_TRUE (std::is_sorted (values.begin(), values.end()));
    EXPECT_FLOAT_EQ (values.back(), 1.0f);
    for (const auto& e : host.getEvents())
        EXPECT_EQ (e.index, drive->getParameterIndex());

    // The final value has to agree in three places: the parameter, the engine's copy and the knob
    // after its refresh.
    EXPECT_FLOAT_EQ (drive->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (engineDrive.load(), 1.0f);
    EXPECT_EQ (knob.getValue(), 1.0);
}

TEST_F (ControlBindingTest, HostChangeDuringADragStillClosesTheGesture)
{
    drive->bind (&knob, true);
    const auto centre = MouseDriver::centreOf (knob);

    mouse.down (knob, centre);
    mouse.drag (knob, centre - juce::Point<float> (0.0f, 50.0f));
    setFromHostThread (*drive, 0.9f);   // arrives before the release, its refresh not yet run
    // User changes are dropped while a host change waits for its refresh, but the end of the
    // gesture has to get through, or the host would be left with an open one.
    mouse.up (knob, centre - juce::Point<float> (0.0f, 50.0f));
    ASSERT_TRUE (refreshesHaveRun());

    EXPECT_EQ (host.count (Kind::begin), 1);
    EXPECT_EQ (host.count (Kind::end), 1);
    EXPECT_EQ (host.sequence().getLastCharacter(), 'E');
}

TEST_F (ControlBindingTest, UnbindingInTheMiddleOfADragClosesTheGesture)
{
    drive->bind (&knob, true);
    const auto centre = MouseDriver::centreOf (knob);

    mouse.down (knob, centre);
    mouse.drag (knob, centre - juce::Point<float> (0.0f, 50.0f));
    drive->unBind();   // the window closes under the user's hand
    // Checked before the release, so the end must come from unBind itself.
    EXPECT_EQ (host.sequence().getLastCharacter(), 'E');
    // The gesture is already closed, so this release must not send a second end, which the count
    // of 1 below confirms.
    mouse.up (knob, centre - juce::Point<float> (0.0f, 50.0f));
    ASSERT_TRUE (refreshesHaveRun());

    EXPECT_EQ (host.count (Kind::begin), 1);
    EXPECT_EQ (host.count (Kind::end), 1);
}

TEST_F (ControlBindingTest, ToggleClickSendsAPerformWithoutAGesture)
{
    bypass->bind (&button, true);

    mouse.click (button, MouseDriver::centreOf (button));
    ASSERT_TRUE (refreshesHaveRun());
    // A toggle is a single step, so it is sent as a lone perform with no begin or end around it.
    EXPECT_EQ (host.sequence(), "P");
    EXPECT_EQ (host.getEvents().front().index, bypass->getParameterIndex());
    EXPECT_FLOAT_EQ (host.getEvents().front().value, 1.0f);
    EXPECT_TRUE (processor.isBypassed());

    mouse.click (button, MouseDriver::centreOf (button));
    ASSERT_TRUE (refreshesHaveRun());
    // The recorder was not cleared, so the second click adds its perform to the first.
    EXPECT_EQ (host.sequence(), "PP");
    EXPECT_FLOAT_EQ (host.getEvents().back().value, 0.0f);
    EXPECT_FALSE (processor.isBypassed());
}

TEST_F (ControlBindingTest, ChoosingTheThirdTypeSendsBeginPerformEnd)
{
    type->bind (&box, true);
    ASSERT_EQ (box.getSelectedId(), 1);

    MenuDriver menu;
    // The box opens with a real click; the row is chosen through its accessibility press, which does not
    // depend on how fast a busy machine delivers the pointer events.
    menu.answerNextMenu (MenuDriver::Action::pressAccessibly, "Tube 2");
    // The answer is set up before this click, because the menu it opens is the one to be answered.
    mouse.click (box, MouseDriver::centreOf (box));
    ASSERT_TRUE (menu.waitUntilDone());
    // Waits for the end event itself, since the choice may be reported after the menu has been
    // answered.
    ASSERT_TRUE (waitUntil ([&] { return host.count (Kind::end) > 0; }));

    ASSERT_TRUE (menu.sawMenu());
    EXPECT_EQ (host.sequence(), "BPE");
    const auto events = host.getEvents();
    ASSERT_EQ (events.size(), 3u);
    // Item ids equal the parameter's plain value on its range of 0 to 24, so the third item is 3 /
    // 24 = 0.125. It sits at index 1, between begin and end.
    EXPECT_FLOAT_EQ (events[1].value, 3.0f / 24.0f);
    EXPECT_EQ (events[1].index, type->getParameterIndex());
    EXPECT_FLOAT_EQ (type->getRangedValue(), 3.0f);
    EXPECT_FLOAT_EQ (engineType.load(), 3.0f);
}

TEST_F (ControlBindingTest, HostAutomationMovesEveryControlAndSendsNothingBack)
{
    drive->bind (&knob, true);
    bypass->bind (&button, true);
    type->bind (&box, true);
    ASSERT_TRUE (refreshesHaveRun());
    // Drops whatever binding may have sent, so the empty sequence below speaks of the automation
    // alone.
    host.clear();

    setFromHostThread (*drive, 0.25f);
    setFromHostThread (*bypass, 1.0f);
    setFromHostThread (*type, 5.0f / 24.0f);
    EXPECT_EQ (knob.getValue(), 0.0);   // the controls move on the message thread only
    ASSERT_TRUE (refreshesHaveRun());

    EXPECT_DOUBLE_EQ (knob.getValue(), 0.25);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (box.getSelectedId(), 5);
    EXPECT_EQ (box.getShownText(), "Soft");
    EXPECT_EQ (host.sequence(), "");

    // The controls report user changes again once the refresh has run.
    mouse.click (button, MouseDriver::centreOf (button));
    EXPECT_EQ (host.sequence(), "P");
}

TEST_F (ControlBindingTest, UserChangeBeforeTheRefreshOfAHostChangeIsDroppedAndUndone)
{
    bypass->bind (&button, true);
    // Lets the refresh of the binding finish, so that the host change below is the one still
    // pending when the click comes.
    ASSERT_TRUE (refreshesHaveRun());

    setFromHostThread (*bypass, 1.0f);
    mouse.click (button, MouseDriver::centreOf (button));   // the button turns on before its refresh
    ASSERT_TRUE (refreshesHaveRun());

    // The click and the host both turn the button on, so the empty sequence is what shows that the
    // click was not reported.
    EXPECT_EQ (host.sequence(), "");
    EXPECT_FLOAT_EQ (bypass->getValue(), 1.0f);
    EXPECT_TRUE (button.getToggleState());
}

TEST_F (ControlBindingTest, BindingAButtonToAParameterThatIsOnReportsNothing)
{
    // Set before binding, so that bind has to turn the button on itself, which is a change the
    // host must not hear about.
    bypass->setValue (1.0f);
    ASSERT_TRUE (refreshesHaveRun());   // the echo guard is down again
    host.clear();

    button.textFollowsState = true;
    bypass->bind (&button, true);
    ASSERT_TRUE (refreshesHaveRun());

    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "On");   // the button's own listener did hear the change
    EXPECT_EQ (host.sequence(), "");
}

TEST_F (ControlBindingTest, AfterUnbindNeitherSideMovesTheOther)
{
    drive->bind (&knob, true);
    bypass->bind (&button, true);
    type->bind (&box, true);
    for (auto* p : { drive, bypass, type })
        p->unBind();
    host.clear();

    const auto centre = MouseDriver::centreOf (knob);
    mouse.dragBetween (knob, centre, centre - juce::Point<float> (0.0f, 100.0f), 4);
    mouse.click (button, MouseDriver::centreOf (button));
    // Notifies synchronously, so a binding that survived unBind would report to the host at once.
    box.setSelectedId (4, juce::sendNotificationSync);
    ASSERT_TRUE (refreshesHaveRun());

    // Shows that the drag did move the knob, so the unchanged parameter below means something.
    EXPECT_GT (knob.getValue(), 0.0);
    EXPECT_FLOAT_EQ (drive->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (bypass->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (type->getRangedValue(), 1.0f);
    EXPECT_EQ (host.sequence(), "");

    // The knob's position after the drag, kept to show that the host's 0.8 does not move it.
    const auto knobValue = knob.getValue();
    setFromHostThread (*drive, 0.8f);
    // The click left the button on, so the host sends off: a surviving binding would show in the
    // toggle state.
    setFromHostThread (*bypass, 0.0f);
    setFromHostThread (*type, 7.0f / 24.0f);
    ASSERT_TRUE (refreshesHaveRun());
    EXPECT_EQ (knob.getValue(), knobValue);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (box.getSelectedId(), 4);
    EXPECT_EQ (drive->getBoundSlider(), nullptr);
    EXPECT_EQ (bypass->getBoundButton(), nullptr);
    EXPECT_EQ (type->getBoundComboBox(), nullptr);
}

TEST_F (ControlBindingTest, RefreshWithoutControlsOnlyNotifiesListeners)
{
    struct CountingListener : morvish::ExoAudioParameter::Listener
    {
        void parameterChanged (morvish::ExoAudioParameter&) override { ++changes; }
        void popupMenuResult (morvish::ExoAudioParameter&, int) override {}
        int changes = 0;
    } listener;

    drive->bind (&knob, true);
    drive->unBind();
    drive->addListener (&listener);
    setFromHostThread (*drive, 0.4f);
    // Differs from the host's 0.4, so a refresh that still reached the knob would be seen.
    knob.setValue (0.6, juce::dontSendNotification);
    ASSERT_TRUE (refreshesHaveRun());

    EXPECT_EQ (listener.changes, 1);
    EXPECT_EQ (knob.getValue(), 0.6);
    // The listener is a local and the parameter outlives it, so it has to be removed before the
    // test returns.
    drive->removeListener (&listener);
}

TEST_F (ControlBindingTest, ListBindingLeavesExactlyTheChoicesWithTheCurrentOneShown)
{
    // These items get the ids 11 to 20, so leftovers could not be mistaken for the parameter's own
    // choices, which start at 1.
    box.addItemList ({ "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten" }, 11);
    box.setSelectedId (19, juce::dontSendNotification);
    type->setValue (6.0f / 24.0f);

    // No refresh is awaited after this, so bind must fill the list and select the current item
    // before it returns.
    type->bind (&box, true);

    const auto& choices = processor.typeNames;
    ASSERT_EQ (box.getNumItems(), choices.size());
    for (int i = 0; i < choices.size(); ++i)
    {
        EXPECT_EQ (box.getItemText (i), choices[i]);
        // Ids start at 1 because JUCE uses 0 for "nothing selected".
        EXPECT_EQ (box.getItemId (i), i + 1);
    }
    EXPECT_EQ (box.getSelectedId(), 6);
    EXPECT_EQ (box.getText(), "Sinner");
    EXPECT_EQ (box.getName(), "Type");
}

TEST_F (ControlBindingTest, SliderBindingTakesTheParameterRangeAndName)
{
    // Differs from the parameter in both ends and step, so the checks below show that bind
    // replaced all three with 0, 24 and 1.
    knob.setRange (-5.0, 5.0, 0.5);
    type->setValue (4.0f / 24.0f);
    type->bind (&knob, true);

    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 24.0);
    EXPECT_EQ (knob.getInterval(), 1.0);
    EXPECT_DOUBLE_EQ (knob.getValue(), 4.0);
    EXPECT_EQ (knob.getName(), "Type");
    EXPECT_EQ (knob.getComponentID(), "Type");
}

TEST_F (ControlBindingTest, LinkedBoxFollowsAndReports)
{
    morvish::ExoComboBox linked{ false };
    linked.setBounds (120, 200, 200, 40);
    panel.addAndMakeVisible (linked);

    type->bind (&box, true);
    type->bindLinked (&linked);
    EXPECT_EQ (linked.getNumItems(), processor.typeNames.size());
    // Linking fills the second box and shows the current choice at once, without a refresh.
    EXPECT_EQ (linked.getSelectedId(), 1);

    setFromHostThread (*type, 2.0f / 24.0f);
    ASSERT_TRUE (refreshesHaveRun());
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (linked.getSelectedId(), 2);
    EXPECT_EQ (host.sequence(), "");

    linked.setSelectedId (8, juce::sendNotificationSync);
    // A choice in the linked box is a whole gesture of its own, as in the main box, while the main
    // box follows after the refresh.
    EXPECT_EQ (host.sequence(), "BPE");
    EXPECT_FLOAT_EQ (type->getRangedValue(), 8.0f);
    ASSERT_TRUE (refreshesHaveRun());
    EXPECT_EQ (box.getSelectedId(), 8);

    // The linked box is a local, so the parameter has to drop its pointer before the box is
    // destroyed.
    type->unBind();
    EXPECT_EQ (type->getLinkedComboBox(), nullptr);
}

TEST_F (ControlBindingTest, BindingWithoutUpdatesStillReportsButIsNotMoved)
{
    drive->bind (&knob, false);
    EXPECT_EQ (knob.getMaximum(), 1.0);   // the construction range stays

    knob.setValue (0.5, juce::sendNotificationSync);
    // The value was set without a mouse drag, so there is a perform with no gesture around it.
    EXPECT_EQ (host.sequence(), "P");
    EXPECT_FLOAT_EQ (drive->getValue(), 0.5f);
    ASSERT_TRUE (refreshesHaveRun());   // a slider report still posts a refresh

    setFromHostThread (*drive, 0.1f);
    ASSERT_TRUE (refreshesHaveRun());
    // The host's 0.1 changed the parameter, but with updates off the knob keeps the user's 0.5.
    EXPECT_EQ (knob.getValue(), 0.5);
}

}   // namespace
