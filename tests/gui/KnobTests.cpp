/*
 * Checks how a knob paints its value as a filmstrip frame, draws a modulation ring around it,
 * shades itself when disabled and springs back after a drag. Each test frame is one solid colour,
 * so a single rendered pixel identifies the frame shown. Painting tests set a value without
 * notification and render at once. Ring tests must wait instead, because the ring is drawn into
 * its own image on a timer tick; they set the amount, wait for a tick, then sample that image by
 * angle and radius.
 */
#include <gtest/gtest.h>

#include "gui/ColourIds.h"
#include "gui/Knob.h"
#include "gui/PellarDefaultLookAndFeel.h"
#include "support/MouseDriver.h"
#include "support/PixelHelpers.h"
#include "support/WaitUntil.h"

using namespace tarvo::test;

namespace
{
constexpr int frameSize = 40;
constexpr int numFrames = 8;

const juce::Colour frameColours[numFrames] = { juce::Colour (0xFFFF0000), juce::Colour (0xFF00FF00),
                                               juce::Colour (0xFF0000FF), juce::Colour (0xFFFFFF00),
                                               juce::Colour (0xFF00FFFF), juce::Colour (0xFFFF00FF),
                                               juce::Colour (0xFF804000), juce::Colour (0xFF408080) };

/** Eight frames, each one solid colour, stacked vertically or side by side. */
juce::Image makeFilmstrip (bool vertical)
{
    juce::Image image (juce::Image::ARGB, vertical ? frameSize : frameSize * numFrames,
                       vertical ? frameSize * numFrames : frameSize, true);
    juce::Graphics g (image);
    for (int i = 0; i < numFrames; ++i)
    {
        g.setColour (frameColours[i]);
        g.fillRect (vertical ? juce::Rectangle<int> (0, i * frameSize, frameSize, frameSize)
                             : juce::Rectangle<int> (i * frameSize, 0, frameSize, frameSize));
    }
    return image;
}

// Returns the first frame whose colour is near the pixel, or -1 for an empty or blended pixel,
// which then fails against any expected frame.
int shownFrame (juce::Colour centre)
{
    for (int i = 0; i < numFrames; ++i)
        if (near (centre, frameColours[i]))
            return i;
    return -1;
}

/** The knob, counting the ticks of its own timer: the ring is drawn on a tick, and a loaded machine
    may serve a 33 ms timer late. */
struct TickCountingKnob : morvish::Knob
{
    void timerCallback() override
    {
        morvish::Knob::timerCallback();
        // Counted after the knob's own callback has run, so whoever sees the count go up can rely
        // on that tick's ring being drawn.
        ++ticks;
    }

    int ticks = 0;
};

struct KnobTest : ::testing::Test
{
    KnobTest()
    {
        knob.setLookAndFeel (&lookAndFeel);
        knob.setSize (frameSize, frameSize);
        // An interval of 0 means no snapping, so values such as 0.999 stay as they are set.
        knob.setRange (0.0, 1.0, 0.0);
    }
    ~KnobTest() override { knob.setLookAndFeel (nullptr); }

    // The middle of a knob at the fixture's 40 pixels; tests that enlarge the knob pick their own
    // positions.
    juce::Colour centrePixel() { return render (knob).getPixelAt (frameSize / 2, frameSize / 2); }

    morvish::PellarDefaultLookAndFeel lookAndFeel;
    TickCountingKnob knob;
};

TEST_F (KnobTest, FrameFollowsTheProportionOfTheValue)
{
    struct Case
    {
        double value;
        double skew;
        int frame;
    };
    // The frame is the proportion times 7, cut down to a whole number: 0.999 gives 6.993 and so
    // frame 6, and 0.25 gives 1.75 and so frame 1. Only the exact maximum reaches frame 7. With
    // skew 0.5 the proportion of 0.25 is 0.5, which gives 3.5 and frame 3.
    const Case cases[] = {
        { 0.0, 1.0, 0 },                       // minimum
        { 1.0, 1.0, 7 },                       // maximum
        { 0.999, 1.0, 6 },                     // just below the maximum
        { 0.5, 1.0, 3 },                       // (8 - 1) * 0.5 truncated
        { 0.25, 1.0, 1 },  { 0.25, 0.5, 3 },   // skewed: proportion 0.25^0.5 = 0.5, not the raw 0.25
    };

    for (const bool vertical : { true, false })
    {
        knob.setFilmstrip (makeFilmstrip (vertical), numFrames, vertical);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (vertical ? "vertical " : "horizontal ") + juce::String (c.value) + " skew " +
                          juce::String (c.skew));
            // The skew stays on the knob from one case to the next, so it is set every time,
            // before the value.
            knob.setSkewFactor (c.skew);
            knob.setValue (c.value, juce::dontSendNotification);
            EXPECT_EQ (shownFrame (centrePixel()), c.frame) << hex (centrePixel());
            EXPECT_EQ (knob.getCurrentFrame(), c.frame);
        }
    }
}

TEST_F (KnobTest, FramesAreScaledIntoTheKnobAndInsetOnlyWhenVertical)
{
    knob.setSize (2 * frameSize, 2 * frameSize);
    knob.setValue (1.0, juce::dontSendNotification);
    // On the 80 pixel knob this leaves the frame the area from 10 to 70, so (12, 12) and (67, 67)
    // lie just inside it. A horizontal strip ignores the inset and covers (2, 2) too.
    knob.filmstripInset = 10;

    knob.setFilmstrip (makeFilmstrip (true), numFrames, true);
    auto image = render (knob);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);   // the inset stays empty
    EXPECT_TRUE (near (image.getPixelAt (12, 12), frameColours[7]));
    EXPECT_TRUE (near (image.getPixelAt (67, 67), frameColours[7]));

    knob.setFilmstrip (makeFilmstrip (false), numFrames, false);
    image = render (knob);
    EXPECT_TRUE (near (image.getPixelAt (2, 2), frameColours[7]));
}

TEST_F (KnobTest, LazyFramesAreMadeWhenShownAndPaintLikeTheStripsFrames)
{
    const auto strip = makeFilmstrip (true);
    auto frames = std::make_shared<morvish::LazyFilmstrip> (
        numFrames, 2,
        [&strip] (int frame) {
            // The clipped image still shares the strip's pixels; the copy gives the frame its own,
            // with nothing beyond its edges for the scaling to pick up.
            return strip.getClippedImage ({ 0, frame * frameSize, frameSize, frameSize }).createCopy();
        });

    // Scaled and inset, so that the resampling near the frame's edges is compared too.
    knob.setSize (3 * frameSize, 3 * frameSize);
    knob.filmstripInset = 7;
    knob.setFilmstrip (frames);
    EXPECT_EQ (knob.numFrames, numFrames);
    EXPECT_EQ (frames->getNumFramesMade(), 0);

    for (int frame = 0; frame < numFrames; ++frame)
    {
        SCOPED_TRACE (frame);
        // Aims at the middle of a frame's range, clear of rounding at its borders: frame 3 gives
        // 3.5 / 7 = 0.5. The last one gives 7.5 / 7, which the slider limits to 1, the one value
        // that shows frame 7.
        knob.setValue ((frame + 0.5) / (numFrames - 1), juce::dontSendNotification);
        knob.setFilmstrip (frames);
        const auto lazy = render (knob);
        // One more frame per pass: showing a frame makes that frame and none of its neighbours.
        EXPECT_EQ (frames->getNumFramesMade(), frame + 1);
        knob.setFilmstrip (strip, numFrames, true);
        EXPECT_TRUE (imagesEqual (lazy, render (knob)));
        EXPECT_EQ (shownFrame (lazy.getPixelAt (frameSize, frameSize)), frame);
    }
    // All eight were made, but no more than the two allowed at construction are still held.
    EXPECT_EQ (frames->getNumFramesKept(), 2);
}

TEST_F (KnobTest, WithoutFilmstripAndSliderLookNothingIsPainted)
{
    knob.useSliderLook = false;
    knob.setValue (0.6, juce::dontSendNotification);
    EXPECT_EQ (countPixels (render (knob), [] (juce::Colour c) { return c.getAlpha() != 0; }), 0);

    // The slider look (the default) draws the look-and-feel's rotary arc instead.
    knob.useSliderLook = true;
    EXPECT_GT (countPixels (render (knob), [] (juce::Colour c) { return c.getAlpha() != 0; }), 50);
}

TEST_F (KnobTest, DisabledKnobOrParentShowsTheHalfBlackShade)
{
    knob.setFilmstrip (makeFilmstrip (true), numFrames, true);
    knob.setValue (0.0, juce::dontSendNotification);
    const auto shaded = frameColours[0].overlaidWith (juce::Colour (0x80000000));

    knob.setEnabled (false);
    auto image = render (knob);
    EXPECT_TRUE (near (image.getPixelAt (20, 20), shaded)) << hex (image.getPixelAt (20, 20));
    // The shade is an ellipse filling the knob, and this corner pixel is about 26 pixels from the
    // centre, beyond the radius of 20.
    EXPECT_TRUE (near (image.getPixelAt (1, 1), frameColours[0]));   // outside the ellipse

    // The knob's own flag is on again, so the shade seen below can come only from the parent.
    knob.setEnabled (true);
    juce::Component parent;
    parent.setSize (frameSize, frameSize);
    parent.addAndMakeVisible (knob);
    EXPECT_TRUE (near (render (knob).getPixelAt (20, 20), frameColours[0]));
    parent.setEnabled (false);
    EXPECT_TRUE (near (render (knob).getPixelAt (20, 20), shaded));
    parent.removeChildComponent (&knob);
}

struct ModulationRingTest : KnobTest
{
    ModulationRingTest()
    {
        knob.setSize (100, 100);
        // Neither slider arc nor filmstrip is painted, so what shows up in a render of the knob
        // comes from the ring.
        knob.useSliderLook = false;
        knob.setValue (0.5, juce::dontSendNotification);   // 12 o'clock: the middle of the rotary arc
        knob.modulationSource = &amount;
        const auto rotary = knob.getRotaryParameters();
        // The ring keeps ringAngleTrim away from both ends of the rotary arc. Trimming both sides
        // equally leaves the middle where it was, at the angle of the value 0.5.
        start = rotary.startAngleRadians + knob.ringAngleTrim;
        end = rotary.endAngleRadians - knob.ringAngleTrim;
        middle = 0.5f * (start + end);
    }

    /** The ring as the next timer tick leaves it; sampled in the middle of its band. */
    juce::Colour ringAt (float angle) { return pixelAtAngle (knob.modulationImage, { 50.0f, 50.0f }, angle, 45.5f); }

    /** Waits for the next tick of the knob's timer, which reads the amount set before. */
    bool waitForTick()
    {
        const auto before = knob.ticks;
        return waitUntil ([&] { return knob.ticks > before; });
    }

    float amount = 0.0f;
    float start = 0.0f, end = 0.0f, middle = 0.0f;
};

TEST_F (ModulationRingTest, RingRunsFromTheValueTowardsTheModulationInEitherDirection)
{
    const auto ringColour = lookAndFeel.findColour (morvish::modulationColourId);

    amount = 0.25f;
    ASSERT_TRUE (waitForTick());
    ASSERT_TRUE (knob.modulationShown);
    EXPECT_TRUE (near (ringAt (middle + 0.5f), ringColour, 8)) << hex (ringAt (middle + 0.5f));
    EXPECT_EQ (ringAt (middle - 0.5f).getAlpha(), 0);
    // Radius 38 is inside the band, so the ring must be hollow there and not a filled wedge.
    EXPECT_EQ (pixelAtAngle (knob.modulationImage, { 50.0f, 50.0f }, middle + 0.5f, 38.0f).getAlpha(), 0);

    // The painted knob shows it too, through the glow.
    EXPECT_GT (pixelAtAngle (render (knob), { 50.0f, 50.0f }, middle + 0.5f, 45.5f).getAlpha(), 100);

    amount = -0.25f;
    ASSERT_TRUE (waitForTick());
    EXPECT_GT (ringAt (middle - 0.5f).getAlpha(), 200);
    EXPECT_EQ (ringAt (middle + 0.5f).getAlpha(), 0);
}

TEST_F (ModulationRingTest, RingStopsAtTheTrimmedEndAndVanishesWhenTheAmountReturnsToZero)
{
    // 0.5 + 5 is far past the maximum, so the ring has to be cut off at its own end.
    amount = 5.0f;
    ASSERT_TRUE (waitForTick());
    EXPECT_GT (ringAt (end - 0.1f).getAlpha(), 200);
    EXPECT_EQ (ringAt (end + 0.1f).getAlpha(), 0);   // between the trimmed and the real end

    // Zero must wipe the image as well as clear the flag, or the last ring would stay in it.
    amount = 0.0f;
    ASSERT_TRUE (waitForTick());
    EXPECT_FALSE (knob.modulationShown);
    EXPECT_EQ (countPixels (knob.modulationImage, [] (juce::Colour c) { return c.getAlpha() != 0; }), 0);
}

TEST_F (ModulationRingTest, DisabledKnobDrawsTheRingGrey)
{
    knob.setEnabled (false);
    // The timer has to keep running on a disabled knob, or this wait would time out.
    amount = 0.25f;
    ASSERT_TRUE (waitForTick());
    EXPECT_TRUE (near (ringAt (middle + 0.5f), juce::Colour (0x80808080), 8)) << hex (ringAt (middle + 0.5f));
}

TEST_F (KnobTest, ReleaseReturnsToCentreWhenAskedTo)
{
    juce::Component panel;
    panel.setSize (300, 300);
    // Low on the panel, so that the upward drag of 40 pixels stays within the window.
    knob.setBounds (100, 200, 60, 60);
    panel.addAndMakeVisible (knob);
    TestWindow window (panel);
    MouseDriver mouse;

    knob.returnToCentreOnRelease = true;
    // The knob is registered as its own listener so that its listener callbacks hear the drag and
    // the release; it is taken off again at the end.
    knob.addListener (&knob);
    const auto centre = MouseDriver::centreOf (knob);

    mouse.down (knob, centre);
    mouse.drag (knob, centre - juce::Point<float> (0.0f, 40.0f));
    // Read before the release, which sets the value back to 0.5. It shows that the drag really
    // moved the knob from its starting 0.
    const auto dragged = knob.getValue();
    mouse.up (knob, centre - juce::Point<float> (0.0f, 40.0f));
    ASSERT_TRUE (flushMessages());

    EXPECT_GT (dragged, 0.1);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
    knob.removeListener (&knob);
}

}   // namespace
