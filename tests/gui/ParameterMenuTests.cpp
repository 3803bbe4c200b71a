/*
 * Binds parameters to controls, plays mouse gestures on them and checks the right-click menu, the
 * double-click reset and the bubble shown on hover. The outcome is read from several sides: the
 * slider or button, the parameter, the processor's MIDI learn state and the recorder standing in
 * for the host. A menu runs inside the mouse call that opens it, so the menu driver must have its
 * answer before the click. Slider and parameter updates may pass through the message queue, so
 * tests flush it or wait before they read such results.
 */
#include <gtest/gtest.h>

#include "parameters/PopupDisplayComponent.h"
#include "support/PixelHelpers.h"
#include "support/ProductWidgetsTest.h"
#include "support/WaitUntil.h"

#include <cmath>

using tarvo::test::flushMessages;
using tarvo::test::GestureRecorder;
using tarvo::test::MenuDriver;
using tarvo::test::MouseDriver;
using tarvo::test::waitUntil;
using Kind = GestureRecorder::Kind;

namespace
{
using ParameterMenuTest = tarvo::test::ProductWidgetsTest;

const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

TEST_F (ParameterMenuTest, RightClickOnTheBypassButtonOffersMidiLearnAndTheChoiceReachesTheRegistry)
{
    bypass->bind (&button, true);

    MenuDriver menu;
    // Armed first: once the click has started, the test has no chance to choose a row until the
    // menu has closed.
    menu.answerNextMenu (MenuDriver::Action::pressAccessibly, "Midi Learn");
    mouse.click (button, MouseDriver::centreOf (button), rightButton);   // the menu runs inside the click
    ASSERT_TRUE (menu.waitUntilDone());

    ASSERT_TRUE (menu.sawMenu());
    const auto& rows = menu.getRows();
    // Fatal, because the rows are indexed below and a shorter list would be read past its end.
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[0].text, "Options");
    EXPECT_TRUE (rows[0].isHeader);
    EXPECT_EQ (rows[1].text, "Midi Learn");
    EXPECT_TRUE (rows[1].canBeChosen);
    EXPECT_EQ (rows[2].text, "Midi Unlearn");
    // The row is listed but cannot be chosen, as no controller is assigned here. The next test
    // assigns one and expects the same three rows with this one enabled.
    EXPECT_FALSE (rows[2].canBeChosen);

    EXPECT_TRUE (processor.state.midiLearnRequested);
    EXPECT_FALSE (processor.state.midiUnlearnRequested);
    EXPECT_EQ (processor.state.midiLearnParameter, bypass);

    // The right-click opened a menu; it did not also switch the effect off.
    EXPECT_FALSE (button.getToggleState());
    EXPECT_FLOAT_EQ (bypass->getValue(), 0.0f);
    EXPECT_EQ (host.sequence(), "");
}

TEST_F (ParameterMenuTest, MidiUnlearnIsOfferedOnlyWithAnAssignedController)
{
    type->bind (&box, true);
    // Written straight to the parameter, so no learn step is needed. It has to be in place before
    // the click that opens the menu.
    type->midiControllerNumber = 7;

    MenuDriver menu;
    menu.answerNextMenu (MenuDriver::Action::pressAccessibly, "Midi Unlearn");
    mouse.click (box, MouseDriver::centreOf (box), rightButton);
    ASSERT_TRUE (menu.waitUntilDone());

    ASSERT_EQ (menu.getRows().size(), 3u);
    EXPECT_TRUE (menu.getRows()[2].canBeChosen);
    EXPECT_TRUE (processor.state.midiUnlearnRequested);
    // An unlearn request names its target in the same field as a learn request; the two flags tell
    // them apart.
    EXPECT_EQ (processor.state.midiLearnParameter, type);
    EXPECT_FALSE (box.isPopupActive());   // a right-click never opens the type list
}

// The arrow button is a child component lying on the box. One armed menu driver serves both
// right-clicks: the first, on the arrow, must leave it unused, so that it can still answer the
// second, on the box.
TEST_F (ParameterMenuTest, ClicksOnAChildOfTheControlDoNotReachTheParameter)
{
    morvish::ExoComboBox arrowBox{ true };
    arrowBox.setBounds (120, 200, 200, 40);
    panel.addAndMakeVisible (arrowBox);
    type->bind (&arrowBox, true);
    // Locals are destroyed in reverse order, so this guard unbinds while arrowBox still exists,
    // even when an ASSERT returns early. Its deleter calls unBind and nothing else: the parameter
    // is not owned here.
    const std::unique_ptr<morvish::ExoAudioParameter, void (*) (morvish::ExoAudioParameter*)> unbindFirst (
        type, [] (morvish::ExoAudioParameter* p) { p->unBind(); });   // before the box goes

    mouse.move (arrowBox, MouseDriver::centreOf (arrowBox));
    auto& arrow = *arrowBox.nextButton;
    ASSERT_TRUE (arrow.isVisible());

    MenuDriver menu;
    menu.answerNextMenu (MenuDriver::Action::dismiss);
    mouse.click (arrow, MouseDriver::centreOf (arrow), rightButton);   // a menu would run inside the click
    // A menu that was merely queued gets its chance to appear here, so the check below cannot pass
    // too early.
    ASSERT_TRUE (flushMessages());
    EXPECT_FALSE (menu.sawMenu());

    // The box itself, next to the arrow, does open the menu.
    mouse.click (arrowBox, MouseDriver::centreOf (arrowBox), rightButton);
    EXPECT_TRUE (menu.waitUntilDone());
    EXPECT_TRUE (menu.sawMenu());
}

TEST_F (ParameterMenuTest, DismissedMenuCallsNoListenerButRemovesTheBubble)
{
    type->bind (&knob, true);
    mouse.move (knob, MouseDriver::centreOf (knob));
    // A SafePointer becomes null when its component is deleted, so the last check of this test
    // proves that the bubble is gone and not just hidden.
    juce::Component::SafePointer<juce::Component> shown (type->getPopupDisplay());
    ASSERT_NE (shown, nullptr);

    MenuDriver menu;
    menu.answerNextMenu (MenuDriver::Action::dismiss);
    mouse.down (knob, MouseDriver::centreOf (knob), rightButton);
    mouse.up (knob, MouseDriver::centreOf (knob));
    ASSERT_TRUE (menu.waitUntilDone());

    EXPECT_TRUE (menu.sawMenu());
    EXPECT_FALSE (processor.state.midiLearnRequested);
    EXPECT_FALSE (processor.state.midiUnlearnRequested);
    EXPECT_EQ (processor.state.midiLearnParameter, nullptr);
    EXPECT_EQ (shown, nullptr);
}

TEST_F (ParameterMenuTest, AmountKnobHasNoMenuAndPopupClickDragsMoveNothing)
{
    ASSERT_FALSE (drive->popupMenuEnabled);
    drive->bind (&knob, true);
    // Starting at 0.4, away from both ends, lets a drag in either direction show. The queue is
    // then emptied and the record cleared, so that any later entry must come from the popup
    // clicks.
    knob.setValue (0.4, juce::sendNotificationSync);
    ASSERT_TRUE (flushMessages());
    host.clear();

    MenuDriver menu;
    menu.answerNextMenu (MenuDriver::Action::dismiss);
    const auto centre = MouseDriver::centreOf (knob);
    // Upwards, since y grows downwards. In the hover test a plain drag of 25 pixels already
    // changes the value, so 80 pixels would show clearly if they took effect.
    const auto above = centre - juce::Point<float> (0.0f, 80.0f);

    // JUCE's popup-menu click: the right button, and on macOS also a click with control held.
    std::vector<juce::ModifierKeys> popupClicks{ rightButton };
#if JUCE_MAC
    popupClicks.push_back (
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
#endif

    for (auto buttons : popupClicks)
    {
        mouse.down (knob, centre, buttons);
        mouse.drag (knob, above);
        mouse.up (knob, above);   // a menu would run inside the press
        ASSERT_TRUE (flushMessages());
    }

    EXPECT_FALSE (menu.sawMenu());
    EXPECT_NEAR (knob.getValue(), 0.4, 1.0e-6);
    EXPECT_FLOAT_EQ (drive->getValue(), 0.4f);
    EXPECT_EQ (host.sequence(), "");
}

TEST_F (ParameterMenuTest, DoubleClickReturnsSliderAndParameterToTheDefault)
{
    struct Case
    {
        morvish::ExoAudioParameter* parameter;
        float startRanged;
        double expectedDefault;   // real units
    };

    // Amount goes from 0.6 back to 0.0 and Type from 10 back to 1. Both cases share one knob,
    // which is why each round ends with unBind.
    for (const auto& c : { Case{ drive, 0.6f, 0.0 }, Case{ type, 10.0f, 1.0 } })
    {
        SCOPED_TRACE (c.parameter->paramID.toStdString());
        c.parameter->bind (&knob, true);
        c.parameter->setValue (c.parameter->normalise (c.startRanged));
        // The new value reaches the slider by a pending refresh. Double-clicking before it has
        // arrived could let the old value overwrite the reset.
        ASSERT_TRUE (waitUntil ([&] { return ! c.parameter->isRefreshPending(); }));
        // An exact comparison: 0.6f widened to double is about 0.60000002, and the slider must
        // hold just that.
        ASSERT_DOUBLE_EQ (knob.getValue(), c.startRanged);
        host.clear();

        // The reset reaches the slider, and the slider reports it, through the message queue.
        mouse.doubleClick (knob, MouseDriver::centreOf (knob));
        ASSERT_TRUE (waitUntil ([&] { return ! host.performedValues().empty(); }));
        ASSERT_TRUE (flushMessages());

        EXPECT_DOUBLE_EQ (knob.getValue(), c.expectedDefault);
        EXPECT_FLOAT_EQ (c.parameter->getValue(), c.parameter->getDefaultValue());
        const auto values = host.performedValues();
        ASSERT_FALSE (values.empty());
        // Only the last value is compared, because the clicks themselves may report values before
        // the reset does.
        EXPECT_FLOAT_EQ (values.back(), c.parameter->getDefaultValue());
        c.parameter->unBind();
    }
}

TEST_F (ParameterMenuTest, DoubleClickOnAButtonChangesNothingBeyondItsClicks)
{
    bypass->bind (&button, true);
    mouse.doubleClick (button, MouseDriver::centreOf (button));
    ASSERT_TRUE (flushMessages());

    // Two toggles bring the button back to where it began, so the value alone could not reveal an
    // extra reset. A third entry in the sequence would.
    EXPECT_EQ (host.sequence(), "PP");   // two clicks, no reset
    EXPECT_FLOAT_EQ (bypass->getValue(), 0.0f);
}

TEST_F (ParameterMenuTest, HoveringShowsTheBubbleWithNameAndValueThatFollowsTheDrag)
{
    drive->bind (&knob, true);
    drive->setValue (0.25f);
    ASSERT_TRUE (waitUntil ([&] { return ! drive->isRefreshPending(); }));

    const auto centre = MouseDriver::centreOf (knob);
    mouse.move (knob, centre);
    auto* bubble = drive->getPopupDisplay();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->getParentComponent(), &panel);   // the first child of the window
    EXPECT_TRUE (bubble->isVisible());
    EXPECT_EQ (bubble->getText(), "Amount: 25.0%");
    EXPECT_FALSE (bubble->getBounds().intersects (knob.getBounds()));

    const auto font = knob.getLookAndFeel().getSliderPopupFont (knob);
    int width = 0, height = 0;
    bubble->getContentSize (width, height);
    // The text width is rounded up and 12 pixels are added. The height is one and a half font
    // heights cut to an integer, so a font 15 high would give 22.
    EXPECT_EQ (width, (int) std::ceil (font.getStringWidthFloat ("Amount: 25.0%")) + 12);
    EXPECT_EQ (height, (int) (font.getHeight() * 1.5f));

    // Pixels: the bubble shows its light text on the dark bubble.
    const auto image = bubble->createComponentSnapshot (bubble->getLocalBounds());
    int lightPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            lightPixels += image.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;
    // A low threshold proves that text was drawn without depending on the exact shapes of the
    // glyphs.
    EXPECT_GT (lightPixels, 20);

    mouse.down (knob, centre);
    mouse.drag (knob, centre - juce::Point<float> (0.0f, 25.0f));
    EXPECT_EQ (drive->getPopupDisplay(), bubble);
    EXPECT_EQ (bubble->getText(), "Amount: " + drive->getCurrentValueAsText());
    // Without this line the check above would also pass if the drag had done nothing, as both
    // texts would still read 25.0%.
    EXPECT_NE (bubble->getText(), "Amount: 25.0%");
    mouse.up (knob, centre - juce::Point<float> (0.0f, 25.0f));

    mouse.leave (knob);
    EXPECT_EQ (drive->getPopupDisplay(), nullptr);
}

TEST_F (ParameterMenuTest, NoBubbleWhenSwitchedOffOrDisabled)
{
    drive->bind (&knob, true);
    const auto centre = MouseDriver::centreOf (knob);

    drive->showPopupDisplay = false;
    mouse.move (knob, centre);
    mouse.dragBetween (knob, centre, centre - juce::Point<float> (0.0f, 30.0f), 3);
    EXPECT_EQ (drive->getPopupDisplay(), nullptr);
    EXPECT_GT (drive->getValue(), 0.0f);   // the drag itself worked
    // Ends the hover, so that the next move enters the knob afresh under the changed setting.
    mouse.leave (knob);

    drive->showPopupDisplay = true;
    // The knob's own flag stays on. JUCE counts a component as disabled when its parent is, and
    // that has to be enough.
    panel.setEnabled (false);
    mouse.move (knob, centre);
    EXPECT_EQ (drive->getPopupDisplay(), nullptr);
    mouse.leave (knob);

    panel.setEnabled (true);
    knob.setEnabled (false);
    mouse.move (knob, centre);
    EXPECT_EQ (drive->getPopupDisplay(), nullptr);
}

TEST_F (ParameterMenuTest, BubbleLeftOverFromAnUnboundSliderIsNotTouched)
{
    // On the heap, so that it can be deleted in the middle of the test while the panel lives on.
    auto other = std::make_unique<morvish::Knob>();
    other->setBounds (200, 330, 60, 60);
    panel.addAndMakeVisible (*other);

    drive->bind (other.get(), true);
    mouse.move (*other, MouseDriver::centreOf (*other));
    ASSERT_NE (drive->getPopupDisplay(), nullptr);
    const auto shownText = drive->getPopupDisplay()->getText();

    // The window rebinds to a new knob and deletes the old one while the bubble still shows.
    drive->unBind();
    // Deleted after unBind, so the parameter is no longer tied to this knob when it goes.
    other.reset();
    drive->bind (&knob, true);
    // A bubble still following the parameter would change its text at this point.
    knob.setValue (0.5, juce::sendNotificationSync);
    ASSERT_TRUE (flushMessages());

    EXPECT_FLOAT_EQ (drive->getValue(), 0.5f);
    auto* leftOver = drive->getPopupDisplay();
    ASSERT_NE (leftOver, nullptr);   // unbinding leaves a showing bubble where it is
    EXPECT_EQ (leftOver->getText(), shownText);
    EXPECT_EQ (leftOver->getSlider(), nullptr);

    // It can still be painted (a sanitizer build sees any use of the deleted knob).
    const auto image = leftOver->createComponentSnapshot (leftOver->getLocalBounds());
    EXPECT_GT (tarvo::test::countPixels (image, [] (juce::Colour c) { return c.getBrightness() > 0.9f; }), 20);
}

}   // namespace
