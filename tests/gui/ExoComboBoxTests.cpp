/*
 * Renders combo boxes to images and drives them with simulated mouse and menu input, to pin down
 * what they paint and how they step through their items. The fixture holds two boxes with the same
 * three items, one plain and one with arrow buttons, both 200 by 40 pixels, and the pixel
 * positions in the tests rest on that size. Painting tests set the box's public fields and render
 * it directly. Tests that click first put the box in a test window and let the message loop run
 * before they look at the result.
 */
#include <gtest/gtest.h>

#include "gui/ColourIds.h"
#include "gui/ExoComboBox.h"
#include "gui/PellarDefaultLookAndFeel.h"
#include "support/MenuDriver.h"
#include "support/MouseDriver.h"
#include "support/PixelHelpers.h"
#include "support/WaitUntil.h"

using namespace tarvo::test;

namespace
{
const juce::Colour accent{ 0xFFE5CC84 };

// Accepts text pixels that anti-aliasing has shifted a little: red from 200 up, green 175 to 233,
// blue 103 to 161. Pixels at half coverage or less drop out through the alpha test, so the counts
// are of solid strokes.
bool isAccentText (juce::Colour c)
{
    return c.getAlpha() > 128 && std::abs (c.getRed() - 0xE5) < 30 && std::abs (c.getGreen() - 0xCC) < 30 &&
           std::abs (c.getBlue() - 0x84) < 30;
}

struct ExoComboBoxTest : ::testing::Test
{
    ExoComboBoxTest()
    {
        for (auto* b : { &box, &arrowBox })
        {
            b->setLookAndFeel (&lookAndFeel);
            b->setSize (200, 40);
            b->addItemList ({ "Clean", "Tube", "Tube 2" }, 1);
        }
    }
    // Both boxes let go of the look-and-feel before it is destroyed, which JUCE requires. It is
    // also declared before them, so it outlives them.
    ~ExoComboBoxTest() override
    {
        box.setLookAndFeel (nullptr);
        arrowBox.setLookAndFeel (nullptr);
    }

    morvish::PellarDefaultLookAndFeel lookAndFeel;
    morvish::ExoComboBox box{ false };
    morvish::ExoComboBox arrowBox{ true };
};

TEST_F (ExoComboBoxTest, ShowsTheSelectedTextInTheAccentWhileJuceLabelIsHidden)
{
    // The outline is painted in the accent too and would be counted as text.
    box.drawOutline = false;
    EXPECT_EQ (countPixels (render (box), isAccentText), 0);   // nothing selected, nothing shown

    box.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_NE (box.getTextLabel(), nullptr);
    EXPECT_FALSE (box.getTextLabel()->isVisible());
    EXPECT_EQ (box.getShownText(), "Tube");

    // The label's own colour plays no part: the box paints the text itself.
    box.getTextLabel()->setColour (juce::Label::textColourId, juce::Colours::red);
    const auto image = render (box);
    EXPECT_GT (countPixels (image, isAccentText), 30);
    EXPECT_EQ (countPixels (image, [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60; }), 0);

    // "Colour2" picks the second accent.
    box.setColour (morvish::accent2ColourId, juce::Colours::lime);
    box.getProperties().set ("Colour2", true);
    const auto second = render (box);
    EXPECT_EQ (countPixels (second, isAccentText), 0);
    EXPECT_GT (countPixels (second, [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60; }), 30);
}

TEST_F (ExoComboBoxTest, DisplayTextsReplaceTheShownTextByIndex)
{
    morvish::ExoComboBox reference{ false };
    reference.setLookAndFeel (&lookAndFeel);
    reference.setSize (200, 40);
    reference.addItemList ({ "Warm", "Crunch", "Grit" }, 1);
    reference.setSelectedId (3, juce::dontSendNotification);

    // Id 3 is index 2, because the ids start at 1, so the third display text, "Grit", replaces
    // "Tube 2". The reference box has "Grit" as a real item, which makes equal images proof that a
    // replaced text is drawn just like an item's own.
    box.setSelectedId (3, juce::dontSendNotification);
    const auto ownText = render (box);
    box.displayTexts = { "Warm", "Crunch", "Grit" };

    EXPECT_EQ (box.getShownText(), "Grit");
    EXPECT_TRUE (imagesEqual (render (box), render (reference)));
    EXPECT_FALSE (imagesEqual (render (box), ownText));
    reference.setLookAndFeel (nullptr);

    // Id 0 selects nothing, so there is no index to look up in displayTexts and the shown text is
    // empty.
    box.setSelectedId (0, juce::dontSendNotification);
    EXPECT_EQ (box.getShownText(), "");
}

TEST_F (ExoComboBoxTest, PopupListKeepsTheItemsOwnTexts)
{
    box.displayTexts = { "Warm", "Crunch", "Grit" };
    TestWindow window (box, &lookAndFeel);
    MouseDriver mouse;
    MenuDriver menu;

    // Set up before the click, since the answer has to be waiting when the list opens.
    menu.answerNextMenu (MenuDriver::Action::dismiss);
    mouse.click (box, MouseDriver::centreOf (box));   // the list opens after the click, from the message loop
    ASSERT_TRUE (menu.waitUntilDone());

    ASSERT_TRUE (menu.sawMenu());
    juce::StringArray texts;
    for (const auto& row : menu.getRows())
        texts.add (row.text);
    EXPECT_EQ (texts, juce::StringArray ({ "Clean", "Tube", "Tube 2" }));
}

TEST_F (ExoComboBoxTest, ArrowsStepWithoutWrappingAndNeverOpenTheList)
{
    juce::Component panel;
    panel.setSize (300, 100);
    arrowBox.setTopLeftPosition (50, 30);
    panel.addAndMakeVisible (arrowBox);
    TestWindow window (panel, &lookAndFeel);
    MouseDriver mouse;
    MenuDriver menu;
    // No list is expected here. Should one open, it is dismissed and sawMenu tells of it at the
    // end, instead of the open list holding up the clicks that follow.
    menu.answerNextMenu (MenuDriver::Action::dismiss);

    arrowBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (arrowBox.previousButton->isVisible());

    const auto clickArrow = [&] (juce::Button& arrow)
    {
        // A change of selection hides the arrows even with the mouse still on the box, so the
        // mouse leaves and comes in again to bring them back before the next click.
        mouse.leave (arrowBox);
        mouse.move (arrowBox, { 100.0f, 20.0f });
        EXPECT_TRUE (arrow.isVisible());
        mouse.click (arrow, MouseDriver::centreOf (arrow));
        // The step's notification, and a list that would open, come through the message loop.
        EXPECT_TRUE (flushMessages());
    };

    clickArrow (*arrowBox.previousButton);
    EXPECT_EQ (arrowBox.getSelectedId(), 1);   // no wrap to the last item
    clickArrow (*arrowBox.nextButton);
    EXPECT_EQ (arrowBox.getSelectedId(), 2);
    clickArrow (*arrowBox.nextButton);
    clickArrow (*arrowBox.nextButton);
    EXPECT_EQ (arrowBox.getSelectedId(), 3);   // no wrap to the first

    // A selection made without a notification (as a parameter refresh does) is where stepping starts.
    arrowBox.setSelectedId (2, juce::dontSendNotification);
    // Stepping back from the silent 2 gives 1; stepping from the 3 that the last click reached
    // would give 2.
    clickArrow (*arrowBox.previousButton);
    EXPECT_EQ (arrowBox.getSelectedId(), 1);

    EXPECT_FALSE (menu.sawMenu());
    EXPECT_FALSE (arrowBox.isPopupActive());

    mouse.leave (arrowBox);
    EXPECT_FALSE (arrowBox.previousButton->isVisible());
    EXPECT_FALSE (arrowBox.mouseIsOver);

    // A change of selection hides them and ends the glow.
    mouse.move (arrowBox, { 100.0f, 20.0f });
    ASSERT_TRUE (arrowBox.nextButton->isVisible());
    arrowBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FALSE (arrowBox.nextButton->isVisible());
    EXPECT_FALSE (arrowBox.mouseIsOver);
}

TEST_F (ExoComboBoxTest, HoverGlowAndTheDisabledShade)
{
    box.drawOutline = false;
    EXPECT_EQ (render (box).getPixelAt (100, 20).getAlpha(), 0);

    box.mouseIsOver = true;
    EXPECT_TRUE (near (render (box).getPixelAt (100, 20), accent.withAlpha ((juce::uint8) 0x66), 3))
        << hex (render (box).getPixelAt (100, 20));

    box.glowOnHover = false;
    EXPECT_EQ (render (box).getPixelAt (100, 20).getAlpha(), 0);
    box.glowOnHover = true;

    // A box counts as disabled by its own flag or through its parent, and both must look the same.
    // mouseIsOver is still true here, so a pure half-black pixel in the middle also shows that the
    // shade replaces the glow.
    for (const bool viaParent : { false, true })
    {
        juce::Component parent;
        parent.addAndMakeVisible (box);
        (viaParent ? static_cast<juce::Component&> (parent) : box).setEnabled (false);

        const auto image = render (box);
        EXPECT_TRUE (near (image.getPixelAt (100, 20), juce::Colour (0x80000000), 1))
            << hex (image.getPixelAt (100, 20));
        EXPECT_EQ (image.getPixelAt (0, 20).getAlpha(), 0);   // outside the rounded shade, and no glow
        // Puts the box's own flag back, so that the second pass tests the parent's flag alone.
        box.setEnabled (true);
        parent.removeChildComponent (&box);
    }
}

TEST_F (ExoComboBoxTest, ArrowZonesAreDarkenedUnderTheGlow)
{
    arrowBox.drawOutline = false;
    arrowBox.mouseIsOver = true;
    const auto image = render (arrowBox);
    const auto zone = image.getPixelAt (2, 2);
    const auto middle = image.getPixelAt (100, 2);
    // The green limit is 204 * 0.625 + 8 = 135.5, well under the accent's 204, so an undarkened
    // zone fails even though its alpha might pass.
    EXPECT_LT (zone.getGreen(), 0xCC * 0.625f + 8);   // the darkened accent at alpha 0x99
    EXPECT_GT (zone.getAlpha(), 0x99 - 2);
    EXPECT_LT (middle.getAlpha(), zone.getAlpha());
}

TEST_F (ExoComboBoxTest, OutlineIsOnePixelInTheAccent)
{
    EXPECT_TRUE (near (render (box).getPixelAt (0, 20), accent));
    EXPECT_EQ (render (box).getPixelAt (1, 20).getAlpha(), 0);
    box.drawOutline = false;
    EXPECT_EQ (render (box).getPixelAt (0, 20).getAlpha(), 0);
}

TEST_F (ExoComboBoxTest, AKeptTextLayoutOutlivesEveryRebuildOfJucesLabel)
{
    const morvish::ExoComboBox::TextLayout layout{
        { 1, 1, 170, 38 }, juce::Font (25.0f, juce::Font::plain), juce::Justification::centredLeft, { 2, 6, 3, 4 }
    };
    const auto expectKept = [&] (const char* after)
    {
        SCOPED_TRACE (after);
        // Fetched on each call, because a rebuild deletes the old label and a kept pointer would
        // dangle.
        auto* label = box.getTextLabel();
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getBounds(), layout.labelBounds);
        EXPECT_EQ (label->getFont(), layout.font);
        EXPECT_EQ (label->getJustificationType(), layout.justification);
        EXPECT_EQ (label->getBorderSize(), layout.border);
        EXPECT_FALSE (label->isVisible());
    };

    // Without a kept layout the look-and-feel places the text: centred over the whole box.
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    EXPECT_EQ (box.getTextLabel()->getBounds(), box.getLocalBounds());
    EXPECT_EQ (box.getTextLabel()->getJustificationType(), juce::Justification::centred);
    EXPECT_FALSE (box.getKeptTextLayout().has_value());

    box.keepTextLayout (layout);
    expectKept ("keeping it");

    // A mark on the label tells whether JUCE really made a new one (an address may be reused).
    const juce::Identifier seen ("seen");
    box.getTextLabel()->getProperties().set (seen, true);
    const auto expectRebuiltAndKept = [&] (const char* after)
    {
        // The mark must be gone, and is then set on the new label. Without setting it again, a
        // later step that rebuilt nothing would pass this check.
        EXPECT_FALSE (box.getTextLabel()->getProperties().contains (seen)) << after;
        box.getTextLabel()->getProperties().set (seen, true);
        expectKept (after);
    };

    // Must differ from the transparent black set above: JUCE reports a colour change only when the
    // stored value really changes.
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::red);
    expectRebuiltAndKept ("a colour change");

    juce::Component parent;
    parent.addAndMakeVisible (box);
    expectRebuiltAndKept ("a new parent");

    juce::LookAndFeel_V4 otherLook;
    // The box still has its own look-and-feel at this point, yet JUCE passes the parent's change
    // down to its children, so the label is rebuilt all the same.
    parent.setLookAndFeel (&otherLook);
    expectRebuiltAndKept ("the parent's new look-and-feel");
    box.setLookAndFeel (nullptr);
    expectRebuiltAndKept ("taking the parent's look-and-feel");
    parent.setLookAndFeel (nullptr);
    expectRebuiltAndKept ("JUCE's default look-and-feel");
    box.setLookAndFeel (&lookAndFeel);
    expectRebuiltAndKept ("its own look-and-feel again");

    // A resize places the existing label again and makes no new one, so the mark is not checked,
    // only the layout.
    box.setSize (240, 60);
    expectKept ("a new size");
    parent.removeChildComponent (&box);
    expectRebuiltAndKept ("leaving the parent");
}

TEST_F (ExoComboBoxTest, ProgressBarAlongTheTopHiddenAtExactlyOne)
{
    box.drawOutline = false;
    float progress = 0.5f;
    box.progressSource = &progress;

    // Half of 200 pixels is 100, so x = 10 is inside the bar and x = 150 is past its end. Rows 1
    // and 3 are covered and row 5 is below it.
    auto image = render (box);
    EXPECT_TRUE (near (image.getPixelAt (10, 1), accent));
    EXPECT_TRUE (near (image.getPixelAt (10, 3), accent));
    EXPECT_EQ (image.getPixelAt (10, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (150, 1).getAlpha(), 0);

    // 0.999 * 200 = 199.8, so x = 198 is still fully covered: the bar goes away at 1 itself, not
    // near it.
    progress = 0.999f;
    EXPECT_TRUE (near (render (box).getPixelAt (198, 1), accent));

    progress = 1.0f;
    EXPECT_EQ (render (box).getPixelAt (10, 1).getAlpha(), 0);

    // The timer repaints only when the value moves.
    box.startTimer (10);
    progress = 0.25f;
    EXPECT_TRUE (waitUntil ([&] { return box.lastProgress == 0.25f; }));
    EXPECT_FLOAT_EQ (box.lastProgress, 0.25f);
    // progressSource points at the local float, so the timer must stop reading it before the test
    // returns.
    box.stopTimer();
}

}   // namespace
