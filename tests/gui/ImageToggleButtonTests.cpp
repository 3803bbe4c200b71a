/*
 * Checks which picture a toggle button shows while the mouse hovers, presses, releases and leaves,
 * and how it looks without pictures. The fixture gives the button three solid colours for on, off
 * and hover, so one rendered pixel tells which picture was drawn. The button sits on a panel in a
 * test window, because the mouse driver's events have to reach it there.
 */
#include <gtest/gtest.h>

#include "gui/ImageToggleButton.h"
#include "gui/PellarDefaultLookAndFeel.h"
#include "support/MouseDriver.h"
#include "support/PixelHelpers.h"

using namespace tarvo::test;

namespace
{
const juce::Colour onColour{ 0xFFC02020 }, offColour{ 0xFF20A020 }, hoverColour{ 0xFF2020C0 };

// The image is created without being cleared, so its pixels are undefined until clear fills them.
// At 6 by 3 it must grow tenfold each way to cover the 60 by 30 button.
juce::Image solid (juce::Colour colour)
{
    // Small on purpose: the pictures are stretched to the button.
    juce::Image image (juce::Image::ARGB, 6, 3, false);
    image.clear (image.getBounds(), colour);
    return image;
}

struct ImageToggleButtonTest : ::testing::Test
{
    ImageToggleButtonTest()
    {
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (60, 30);
        button.setImages (solid (onColour), solid (offColour), solid (hoverColour));
        panel.setSize (200, 100);
        button.setTopLeftPosition (50, 30);
        panel.addAndMakeVisible (button);
        window = std::make_unique<TestWindow> (panel, &lookAndFeel);
    }
    ~ImageToggleButtonTest() override
    {
        // The window goes first, while the panel and button it shows are still whole; then the
        // button lets go of the look-and-feel.
        window.reset();
        button.setLookAndFeel (nullptr);
    }

    juce::Colour shown() { return render (button).getPixelAt (30, 15); }
    juce::Colour corner() { return render (button).getPixelAt (1, 1); }

    morvish::PellarDefaultLookAndFeel lookAndFeel;
    juce::Component panel;
    morvish::ImageToggleButton button;
    std::unique_ptr<TestWindow> window;
    MouseDriver mouse;
    juce::Point<float> centre{ 30.0f, 15.0f };
};

TEST_F (ImageToggleButtonTest, HoverPressAndReleaseShowTheirPictures)
{
    EXPECT_TRUE (near (shown(), offColour));
    EXPECT_TRUE (near (corner(), offColour));   // the whole button, stretched

    mouse.move (button, centre);
    EXPECT_TRUE (near (shown(), hoverColour)) << hex (shown());

    // Pressing overrides the hover picture, and the state flips only on release, so the off
    // picture shows in between.
    mouse.down (button, centre);
    EXPECT_TRUE (button.mouseIsDown);
    EXPECT_TRUE (near (shown(), offColour)) << hex (shown());   // pressed shows plain off

    mouse.up (button, centre);
    EXPECT_FALSE (button.mouseIsDown);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_TRUE (near (shown(), onColour)) << hex (shown());   // on, with the mouse still over it

    mouse.leave (button);
    EXPECT_TRUE (near (shown(), onColour));
}

TEST_F (ImageToggleButtonTest, WithoutHoverPictureTheOffPictureShows)
{
    button.setImages (solid (onColour), solid (offColour), {});
    mouse.move (button, centre);
    // Makes sure the hover is really registered; otherwise the off picture would show for the
    // wrong reason.
    EXPECT_TRUE (button.mouseIsOver);
    EXPECT_TRUE (near (shown(), offColour));
}

TEST_F (ImageToggleButtonTest, DisabledLooksLikeEnabled)
{
    for (const bool on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);
        const auto enabled = render (button);
        // Disabled first through the panel, then by the button's own flag as well. Both are
        // switched back so that the pass for the on state starts enabled.
        panel.setEnabled (false);
        EXPECT_TRUE (imagesEqual (render (button), enabled));
        button.setEnabled (false);
        EXPECT_TRUE (imagesEqual (render (button), enabled));
        panel.setEnabled (true);
        button.setEnabled (true);
    }
}

TEST_F (ImageToggleButtonTest, TextFollowsTheStateWhenAsked)
{
    button.textFollowsState = true;
    mouse.click (button, centre);
    EXPECT_EQ (button.getButtonText(), "On");
    mouse.click (button, centre);
    EXPECT_EQ (button.getButtonText(), "Off");

    button.textFollowsState = false;
    // This click turns the button on, but the text stays at the "Off" left by the click before.
    mouse.click (button, centre);
    EXPECT_EQ (button.getButtonText(), "Off");
    EXPECT_TRUE (button.getToggleState());
}

TEST_F (ImageToggleButtonTest, WithoutPicturesTheLookAndFeelDrawsItWithAGlowUnderTheMouse)
{
    morvish::ImageToggleButton plain;
    plain.setLookAndFeel (&lookAndFeel);
    plain.setBounds (50, 30, 60, 30);
    // The new button takes the same place, so the old one has to go or the two would overlap under
    // the mouse.
    panel.removeChildComponent (&button);
    panel.addAndMakeVisible (plain);
    ASSERT_TRUE (plain.useLookAndFeel);

    const auto off = render (plain);
    EXPECT_EQ (off.getPixelAt (30, 15).getAlpha(), 0);
    EXPECT_TRUE (near (off.getPixelAt (0, 15), juce::Colours::grey));   // the toggle outline, off

    mouse.move (plain, centre);
    const auto glowing = render (plain).getPixelAt (30, 15);
    EXPECT_TRUE (near (glowing, juce::Colour (0xFFE5CC84).withAlpha ((juce::uint8) 0x66), 3)) << hex (glowing);

    mouse.click (plain, centre);
    // The mouse leaves first, so that the glow does not mix into the outline colour being
    // compared.
    mouse.leave (plain);
    EXPECT_TRUE (near (render (plain).getPixelAt (0, 15), juce::Colour (0xFFE5CC84).brighter (0.5f)));
    plain.setLookAndFeel (nullptr);
}

}   // namespace
