/*
 * Checks the two looks by the colours they resolve, the sizes they report and the pixels they
 * paint. The first tests render a widget or call a drawing method directly into an image, then
 * sample single pixels or scan for the strongest one. The last two open real menus from a combo
 * box in a window: a menu driver is told how to answer, a mouse driver clicks the box, and the
 * rows, snapshot or scale recorded meanwhile are examined once the driver is done.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "TarvoLookAndFeel.h"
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

TEST (LookAndFeel, ColourTable)
{
    morvish::PellarDefaultLookAndFeel pellar;
    TarvoLookAndFeel tarvo;

    // Values are ARGB, so the first byte is the opacity: 0x80E5CC84 is the accent at about half,
    // 0x66E5CC84 at 40 percent. Both looks must resolve each entry alike.
    const std::pair<int, juce::uint32> table[] = {
        { morvish::accentColourId, 0xFFE5CC84 },
        { morvish::accent2ColourId, 0xFFE5CC84 },
        { juce::Slider::rotarySliderFillColourId, 0x80E5CC84 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xFFE5CC84 },
        { juce::Label::textColourId, 0xCCE5CC84 },
        { juce::AlertWindow::backgroundColourId, 0xFF333333 },
        { juce::AlertWindow::outlineColourId, 0xFF000000 },
        { juce::TooltipWindow::backgroundColourId, 0xFF333333 },
        { juce::TooltipWindow::textColourId, 0xFFFFFFFF },
        { juce::TextButton::textColourOnId, 0xFFE5CC84 },
        { juce::TextButton::buttonOnColourId, 0xFFE5CC84 },
        { juce::ScrollBar::thumbColourId, 0xFFE5CC84 },
        { juce::ScrollBar::backgroundColourId, 0x66E5CC84 },
        { morvish::modulationColourId, 0xFFE5CC84 },
    };

    for (const auto& [id, argb] : table)
    {
        EXPECT_EQ (pellar.findColour (id).getARGB(), argb) << std::hex << id;
        EXPECT_EQ (tarvo.findColour (id).getARGB(), argb) << std::hex << id;
    }

    // The menu background is where the two looks must differ, which is why it is kept out of the
    // shared table.
    EXPECT_EQ (tarvo.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xFF2A2A2Au);
    EXPECT_NE (pellar.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xFF2A2A2Au);
}

TEST (LookAndFeel, TheProcessorOwnsTheProductLook)
{
    DistortionAudioProcessor processor;
    // The pointer form of dynamic_cast gives null for another type, so a different look fails the
    // expectation instead of throwing.
    EXPECT_NE (dynamic_cast<TarvoLookAndFeel*> (&processor.state.getLookAndFeel()), nullptr);
}

TEST (LookAndFeel, TextButtonsAreOutlinesThickerInTheProductLook)
{
    morvish::PellarDefaultLookAndFeel pellar;
    TarvoLookAndFeel tarvo;
    juce::TextButton button;
    button.setSize (100, 40);

    struct Case
    {
        juce::LookAndFeel* lookAndFeel;
        int thickness;
    };

    // A thickness of 2 leaves one visible column at the left edge and 4 leaves two; the column
    // after those must already be transparent.
    for (const auto& c : { Case{ &pellar, 2 }, Case{ &tarvo, 4 } })
    {
        SCOPED_TRACE (c.thickness);
        button.setLookAndFeel (c.lookAndFeel);
        auto image = render (button);

        // The line is centred on the edge: half its thickness shows.
        for (int x = 0; x < c.thickness / 2; ++x)
            EXPECT_TRUE (near (image.getPixelAt (x, 20), accent)) << x << " " << hex (image.getPixelAt (x, 20));
        EXPECT_EQ (image.getPixelAt (c.thickness / 2, 20).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (50, 20).getAlpha(), 0);   // no fill

        // The state is forced without a mouse. It has to return to normal at the end of the pass,
        // or the next look's first render would show the hover colour instead of the plain accent.
        button.setState (juce::Button::buttonDown);
        EXPECT_TRUE (near (render (button).getPixelAt (0, 20), accent.darker (0.4f)));
        button.setState (juce::Button::buttonOver);
        EXPECT_TRUE (near (render (button).getPixelAt (0, 20), accent.brighter (0.4f)));
        button.setState (juce::Button::buttonNormal);
    }

    EXPECT_FLOAT_EQ (pellar.getTextButtonFont (button, 40).getHeight(), 15.0f);
    // 28 is 0.7 of the button's height of 40. At a height of 100 the same share would be 70, but
    // the font stops at 30.
    EXPECT_FLOAT_EQ (tarvo.getTextButtonFont (button, 40).getHeight(), 28.0f);
    EXPECT_FLOAT_EQ (tarvo.getTextButtonFont (button, 100).getHeight(), 30.0f);
    button.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, LabelsShowOnlyTheirText)
{
    morvish::PellarDefaultLookAndFeel lookAndFeel;
    juce::Label label ({}, "Gain");
    label.setLookAndFeel (&lookAndFeel);
    label.setSize (80, 24);
    // Strong colours for the box and its outline: if either were painted, the corner or left-edge
    // pixel sampled below would not be transparent.
    label.setColour (juce::Label::backgroundColourId, juce::Colours::red);
    label.setColour (juce::Label::outlineColourId, juce::Colours::blue);

    const auto image = render (label);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 12).getAlpha(), 0);

    // The most opaque text pixel is the label colour 0xCCE5CC84 itself.
    juce::Colour strongest;
    // Glyph edges are antialiased and therefore fainter, so the search looks for a fully covered
    // pixel, whose alpha should be 0xCC, or 204.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                strongest = image.getPixelAt (x, y);
    EXPECT_TRUE (near (strongest, juce::Colour (0xCCE5CC84), 3)) << hex (strongest);
    label.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, DisabledToggleButtonIsDrawnAtHalfOpacity)
{
    morvish::PellarDefaultLookAndFeel lookAndFeel;
    juce::ToggleButton button ("On");
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (80, 30);

    const auto enabled = render (button);
    button.setEnabled (false);
    const auto disabled = render (button);

    EXPECT_EQ (enabled.getPixelAt (0, 15).getARGB(), 0xFF808080u);
    EXPECT_NEAR (disabled.getPixelAt (0, 15).getAlpha(), 0x80, 2);
    const auto textAlpha = [] (const juce::Image& image)
    {
        int most = 0;
        // The scan stays 10 pixels clear of the left and right sides and 5 clear of the top and
        // bottom. The opaque grey at the left edge would otherwise give 255 even if no text were
        // drawn.
        for (int y = 5; y < 25; ++y)
            for (int x = 10; x < 70; ++x)
                most = juce::jmax (most, (int) image.getPixelAt (x, y).getAlpha());
        return most;
    };
    EXPECT_EQ (textAlpha (enabled), 255);
    EXPECT_NEAR (textAlpha (disabled), 128, 3);
    button.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, UnipolarRotaryFillsFromTheMiddleInEitherDirection)
{
    morvish::PellarDefaultLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setSize (100, 100);
    slider.setRange (0.0, 1.0);
    const auto rotary = slider.getRotaryParameters();
    // The fill starts from this angle when "uni" is set. With JUCE's default angles the sweep is
    // 1.6 pi, so the values 0.75 and 0.25 lie about 1.26 radians to either side, well beyond the
    // 0.3 sampled.
    const auto middle = 0.5f * (rotary.startAngleRadians + rotary.endAngleRadians);
    const juce::Point<float> centre (50.0f, 50.0f);

    // Sampled inside the band (radius 45, inner proportion 0.7): the fill is opaque-ish, the track faint.
    const auto filled = [&] (float angle)
    { return pixelAtAngle (render (slider), centre, angle, 38.0f).getAlpha() > 150; };

    slider.getProperties().set ("uni", true);
    slider.setValue (0.75);
    EXPECT_TRUE (filled (middle + 0.3f));
    EXPECT_FALSE (filled (middle - 0.3f));
    slider.setValue (0.25);
    EXPECT_TRUE (filled (middle - 0.3f));
    EXPECT_FALSE (filled (middle + 0.3f));

    // The value is still 0.25, but the fill now runs from the start angle and ends about 1.26
    // radians on, short of the sample just before the middle.
    slider.getProperties().set ("uni", false);
    EXPECT_TRUE (filled (rotary.startAngleRadians + 0.3f));
    EXPECT_FALSE (filled (middle - 0.3f));
    slider.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, PopupMenuRowsHighlightInactiveAndSeparator)
{
    TarvoLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    const juce::Rectangle<int> area (0, 0, 200, 40);
    const auto textColour = juce::Colours::white;

    auto draw = [&] (bool separator, bool active, bool highlighted)
    {
        // The image is shared by all the draws, so without clearing it the gold of the highlighted
        // row would remain under the inactive one.
        image.clear (image.getBounds());
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuItem (g, area, separator, active, highlighted, false, false, "Tube 2", {}, nullptr,
                                       &textColour);
    };

    draw (false, true, true);
    EXPECT_TRUE (near (image.getPixelAt (3, 3), accent));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);   // the row is reduced by one pixel
    // White is passed as the text colour, so nearly black opaque pixels show that a highlighted
    // row replaces it with a dark one.
    EXPECT_GT (countPixels (image, [] (juce::Colour c) { return c.getBrightness() < 0.15f && c.getAlpha() == 255; }),
               30);

    draw (false, false, false);
    int strongest = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            strongest = juce::jmax (strongest, (int) image.getPixelAt (x, y).getAlpha());
    // Inactive text is drawn at 30 percent opacity: 0.3 * 255 is 76.5. The strongest pixel is
    // taken because antialiased edges are weaker.
    EXPECT_NEAR (strongest, 0.3 * 255, 3);

    draw (true, true, false);
    // The separator is two one-pixel lines at the middle of the 40-pixel row: black at 20 percent
    // on row 19, white at 40 percent on row 20.
    EXPECT_TRUE (near (image.getPixelAt (100, 19), juce::Colour (0x33000000), 1)) << hex (image.getPixelAt (100, 19));
    EXPECT_TRUE (near (image.getPixelAt (100, 20), juce::Colour (0x66FFFFFF), 1));
    EXPECT_EQ (image.getPixelAt (100, 18).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (2, 19).getAlpha(), 0);   // 5 pixels in from each side

    int width = 0, height = 0;
    // The standard item height passed in is 17, yet the row must come out 40 high, even for a
    // separator.
    lookAndFeel.getIdealPopupMenuItemSize ("Tube 2", true, 17, width, height);
    EXPECT_EQ (height, 40);
}

TEST (LookAndFeel, TypeListMenuHasTheDarkBackgroundFortyPixelRowsAndAGoldHighlight)
{
    TarvoLookAndFeel lookAndFeel;
    morvish::ExoComboBox box{ false };
    box.setSize (200, 40);
    box.addItemList ({ "Clean", "Tube", "Tube 2", "Hard" }, 1);
    box.setSelectedId (1, juce::dontSendNotification);
    // Declared after the box and the look, so it is destroyed before either of them.
    TestWindow window (box, &lookAndFeel);
    MouseDriver mouse;
    MenuDriver menu;

    // The answer has to be arranged before the click, since the click is what opens the menu.
    menu.answerNextMenu (MenuDriver::Action::hoverThenDismiss, "Tube 2");
    mouse.click (box, MouseDriver::centreOf (box));
    ASSERT_TRUE (menu.waitUntilDone());
    // The box may learn of the dismissal a little after the driver has finished, so this waits
    // rather than checking once.
    EXPECT_TRUE (waitUntil ([&] { return ! box.isPopupActive(); }));

    ASSERT_TRUE (menu.sawMenu());
    // An assertion rather than an expectation, because rows 2 and 3 are indexed below.
    ASSERT_EQ (menu.getRows().size(), 4u);
    for (const auto& row : menu.getRows())
        EXPECT_EQ (row.bounds.getHeight(), 40);

    const auto snapshot = menu.getMenuSnapshot();
    ASSERT_TRUE (snapshot.isValid());
    EXPECT_EQ (snapshot.getPixelAt (snapshot.getWidth() / 2, 1).getARGB(), 0xFF2A2A2Au);

    // Index 2 is "Tube 2", the row hovered over. Sampling 3 pixels in from its corner clears the
    // one-pixel margin around the highlight.
    const auto highlighted = menu.getRows()[2].bounds;
    EXPECT_TRUE (near (snapshot.getPixelAt (highlighted.getX() + 3, highlighted.getY() + 3), accent))
        << hex (snapshot.getPixelAt (highlighted.getX() + 3, highlighted.getY() + 3));
    // "Hard", the row after it, is not hovered over and must show the plain menu background.
    const auto plain = menu.getRows()[3].bounds;
    EXPECT_EQ (snapshot.getPixelAt (plain.getX() + 3, plain.getY() + 3).getARGB(), 0xFF2A2A2Au);
}

TEST (LookAndFeel, MenusFollowTheScaleOfTheWidgetTheyOpenFrom)
{
    TarvoLookAndFeel lookAndFeel;
    juce::Component panel;
    panel.setSize (400, 100);
    morvish::ExoComboBox box{ false };
    box.setBounds (0, 0, 400, 100);
    box.addItemList ({ "Clean", "Tube" }, 1);
    panel.addAndMakeVisible (box);
    // At half scale the 400 by 100 box covers 200 by 50, which fits inside the 220 by 70 holder.
    panel.setTransform (juce::AffineTransform::scale (0.5f));   // as the editor scales its panel
    juce::Component holder;
    holder.setSize (220, 70);
    holder.addAndMakeVisible (panel);
    TestWindow window (holder, &lookAndFeel);
    MouseDriver mouse;
    MenuDriver menu;

    menu.answerNextMenu (MenuDriver::Action::dismiss);
    mouse.click (box, MouseDriver::centreOf (box));
    ASSERT_TRUE (menu.waitUntilDone());

    ASSERT_TRUE (menu.sawMenu());
    // The row keeps its unscaled height of 40; the halving shows up in the menu's scale instead,
    // checked next.
    EXPECT_EQ (menu.getRows().front().bounds.getHeight(), 40);
    EXPECT_NEAR (menu.getMenuScale(), 0.5f, 0.05f);
}

}   // namespace
