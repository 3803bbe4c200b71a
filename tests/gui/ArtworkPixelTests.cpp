/*
 * Compares the artwork drawn at run time, pixel by pixel, with reference PNGs, first as plain
 * images and then in snapshots of the knob and the whole editor. The window tests snapshot the
 * drawn artwork, swap the references into the same components, snapshot again and put the drawn
 * artwork back, so both pictures come from the same state. The last two tests count the frames
 * made and check when the shared frames are freed.
 */
#include <gtest/gtest.h>

#include "AmountKnobFrames.h"
#include "MainUI.h"
#include "PanelBackground.h"
#include "ParameterIds.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <optional>

namespace
{
// Width and height of one square frame. The strip stacks its frames downwards, so frame 2 starts
// at y = 698.
constexpr int frameSize = 349;

/** The whole filmstrip the artwork tool draws, decoded as the product decoded it when it embedded it. */
juce::Image reference (const char* name)
{
    // A missing or undecodable file gives a null image, which has no pixels to read, hence the
    // checks of bounds or validity before the strip is compared.
    return juce::ImageFileFormat::loadFrom (juce::File (TARVO_ARTWORK_REFERENCE_DIR).getChildFile (name));
}

const juce::Image& referenceStrip()
{
    // Decoded once and kept, since the strip is 349 x 44672 pixels and the loops below ask for it
    // 128 times.
    static const auto strip = reference ("knob_filmstrip.png");
    return strip;
}

juce::Image referenceFrame (int frame)
{
    // The clipped image refers to the strip's pixels instead of copying them. Frame 3 covers rows
    // 1047 to 1395.
    return referenceStrip().getClippedImage ({ 0, frame * frameSize, frameSize, frameSize });
}

/** The first pixel where the images differ in any channel, alpha included; none when they are equal. */
std::optional<juce::Point<int>> firstDifference (const juce::Image& a, const juce::Image& b)
{
    // A size mismatch is reported as (0, 0), and leaving here keeps the loops below inside both
    // images.
    if (a.getBounds() != b.getBounds())
        return juce::Point<int>();
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    // Rows run from the top, so the point returned is the topmost difference and, within its row,
    // the leftmost.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
                return juce::Point<int> (x, y);
    return std::nullopt;
}

std::string describe (const std::optional<juce::Point<int>>& p) { return p ? p->toString().toStdString() : "none"; }

// Scale 1 gives one image pixel per component unit, so a snapshot has the component's own size.
juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

TEST (PanelBackground, HasThePixelsOfTheReferencePng)
{
    const auto png = reference ("background.png");
    ASSERT_EQ (png.getBounds(), juce::Rectangle<int> (0, 0, 788, 582));
    const auto difference = firstDifference (PanelBackground::get(), png);
    EXPECT_FALSE (difference.has_value()) << "differs at " << describe (difference);
}

TEST (AmountKnobFrames, TheBuildDrewTheReferenceStrip)
{
    ASSERT_EQ (referenceStrip().getBounds(), juce::Rectangle<int> (0, 0, frameSize, frameSize * 128));
    EXPECT_TRUE (referenceStrip().hasAlphaChannel());
}

TEST (AmountKnobFrames, EveryFrameHasThePixelsOfTheReferenceStrip)
{
    ASSERT_TRUE (referenceStrip().isValid());
    auto frames = AmountKnobFrames::create();
    ASSERT_EQ (frames->getNumFrames(), 128);
    for (int frame = 0; frame < 128; ++frame)
    {
        const auto drawn = frames->getFrame (frame);
        const auto difference = firstDifference (drawn, referenceFrame (frame));
        EXPECT_FALSE (difference.has_value()) << "frame " << frame << " differs at " << describe (difference);
    }
    // Checked after all 128 frames were asked for, when a cache without a limit would hold them
    // all.
    EXPECT_LE (frames->getNumFramesKept(), AmountKnobFrames::framesKept);
}

class AmountKnobInTheWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (referenceStrip().isValid());
        ASSERT_TRUE (folder.get().isDirectory());
        // Must be set before an editor opens, because the editor looks for its size file in this
        // folder.
        processor.state.productFolder = folder.get();
    }

    /** What the knob showed when it drew from the embedded strip. */
    static juce::Image withReferenceStrip (juce::Component& shown, morvish::Knob& knob)
    {
        // Holds the frames during the swap, so that they can be put back afterwards.
        const auto lazy = knob.lazyFrames;
        knob.setFilmstrip (referenceStrip(), 128, true);
        auto image = snapshot (shown);
        knob.setFilmstrip (lazy);
        return image;
    }

    /** What the window showed when the knob's strip and the background were embedded as PNGs. */
    static juce::Image withReferenceArtwork (MainUI& panel, juce::Component& shown)
    {
        const auto background = panel.background;
        panel.background = reference ("background.png");
        panel.repaint();
        // Nested inside the background swap, so one snapshot shows both references.
        auto image = withReferenceStrip (shown, *panel.amountKnob);
        panel.background = background;
        panel.repaint();
        return image;
    }

    // Declared before the processor, so the folder is removed after the processor is gone.
    tarvo::test::TempFolder folder{ "tarvo-knob" };
    DistortionAudioProcessor processor;
};

TEST_F (AmountKnobInTheWindow, EachOfTheKnobsPositionsLooksAsBefore)
{
    DistortionAudioProcessorEditor editor (processor);
    auto& knob = *editor.getMainUI().amountKnob;
    // Frame 62 is set at 62.5 / 127, about 0.492. Frame 127 would give 127.5 / 127, above the end
    // of the range, so it is capped at 1.
    for (int frame = 0; frame < 128; ++frame)
    {
        // Between two frames' values, so that the frame chosen is this one whatever the rounding.
        knob.setValue (knob.proportionOfLengthToValue (juce::jmin (1.0, (frame + 0.5) / 127.0)),
                       juce::dontSendNotification);
        ASSERT_EQ (knob.getCurrentFrame(), frame);
        const auto lazy = snapshot (knob);
        const auto difference = firstDifference (lazy, withReferenceStrip (knob, knob));
        EXPECT_FALSE (difference.has_value()) << "frame " << frame << " differs at " << describe (difference);
    }
    EXPECT_LE (knob.lazyFrames->getNumFramesKept(), AmountKnobFrames::framesKept);
}

TEST_F (AmountKnobInTheWindow, TheWindowLooksAsBeforeAtBothSizes)
{
    processor.state.getParameter (TYPE)->setValueNotifyingHost (2.0f / 24.0f);
    for (const auto amount : { 0.0f, 0.62f, 1.0f })
    {
        processor.state.getParameter (DRIVE)->setValueNotifyingHost (amount);
        DistortionAudioProcessorEditor editor (processor);
        for (auto size : { juce::Point<int> (394, 291), juce::Point<int> (788, 582) })
        {
            SCOPED_TRACE (juce::String (amount) + " at " + size.toString());
            editor.applyBoundsToComponent (editor, { 0, 0, size.x, size.y });
            // Messages posted by the resize run before the first snapshot, so that none of them
            // changes the picture between the two.
            ASSERT_TRUE (tarvo::test::flushMessages());
            const auto shown = snapshot (editor);
            ASSERT_EQ (shown.getBounds(), juce::Rectangle<int> (0, 0, size.x, size.y));
            const auto difference = firstDifference (shown, withReferenceArtwork (editor.getMainUI(), editor));
            EXPECT_FALSE (difference.has_value()) << "differs at " << describe (difference);
        }
    }
}

TEST_F (AmountKnobInTheWindow, OpeningDrawsNoFrameAndShowingDrawsOne)
{
    DistortionAudioProcessorEditor editor (processor);
    auto& frames = *editor.getMainUI().amountKnob->lazyFrames;
    EXPECT_EQ (frames.getNumFramesMade(), 0);
    snapshot (editor);
    // Painting makes the frame for the current position, and the second snapshot must reuse it.
    EXPECT_EQ (frames.getNumFramesMade(), 1);
    snapshot (editor);
    EXPECT_EQ (frames.getNumFramesMade(), 1);
}

TEST_F (AmountKnobInTheWindow, OpenEditorsShareTheFramesAndTheLastToCloseFreesThem)
{
    std::weak_ptr<morvish::LazyFilmstrip> shared;
    {
        DistortionAudioProcessorEditor first (processor);
        DistortionAudioProcessor other;
        other.state.productFolder = folder.get();
        DistortionAudioProcessorEditor second (other);
        // A weak pointer watches the frames without keeping them alive, so it expires when the
        // last editor lets go.
        shared = first.getMainUI().amountKnob->lazyFrames;
        // The editors belong to different processors, so the frames are shared beyond a single
        // plug-in instance.
        EXPECT_EQ (second.getMainUI().amountKnob->lazyFrames, shared.lock());
    }
    EXPECT_TRUE (shared.expired());
}
}   // namespace
