/*
 * Draws a rotary slider from a filmstrip or through the look-and-feel, with a glowing ring that
 * shows how far modulation moves the value. The two jobs run apart: the timer polls the modulation
 * source and renders the ring into an off-screen image, while paint only places the current frame
 * and lays that image over it. resized replaces the image to match the knob, so both sides check
 * that it is valid. The source is read through a plain pointer, which has to stay valid as long as
 * it is set.
 */
#include "gui/Knob.h"

#include "gui/ColourIds.h"
#include "gui/Palette.h"

#include <cmath>

namespace morvish
{
namespace
{
// About 30 polls a second.
constexpr int knobTimerPeriodMs = 33;
}   // namespace

Knob::Knob()
{
    owner = this;
    secondFlag = true;

    glow.setGlowProperties (2.0f, juce::Colours::white);

    setSize (60, 60);
    setRange (0.0, 1.0, 0.01);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setRepaintsOnMouseActivity (true);
    startTimer (knobTimerPeriodMs);
}

Knob::~Knob() { stopTimer(); }

void Knob::setFilmstrip (juce::Image image, int frames, bool vertical)
{
    filmstrip = std::move (image);
    // paintFrame prefers lazy frames, so a strip set here would stay unseen if the old ones were
    // kept.
    lazyFrames = nullptr;
    numFrames = frames;
    framesVertical = vertical;
    useSliderLook = false;
    repaint();
}

void Knob::setFilmstrip (std::shared_ptr<LazyFilmstrip> frames)
{
    filmstrip = {};
    // The count has to be read before the move on the next line, which leaves the parameter null.
    numFrames = frames != nullptr ? frames->getNumFrames() : 0;
    lazyFrames = std::move (frames);
    framesVertical = true;
    useSliderLook = false;
    repaint();
}

int Knob::getCurrentFrame()
{
    if (numFrames <= 0)
        return 0;

    const auto proportion = juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()));
    // Truncation keeps the last frame for the very end of the travel: with 101 frames, a
    // proportion of 0.5 gives frame 50 and 0.999 gives 99, not 100.
    return juce::jlimit (0, numFrames - 1, (int) ((double) (numFrames - 1) * proportion));
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    // Popup-menu clicks belong to the bound parameter's mouse listener.
    if (ignoreMouseDown || e.mods.isPopupMenu())
        return;

    juce::Slider::mouseDown (e);
}

void Knob::paint (juce::Graphics& g)
{
    if (useSliderLook)
    {
        juce::Slider::paint (g);
    }
    else
    {
        paintFrame (g);
    }

    if (modulationSource != nullptr && modulationImage.isValid())
    {
        const auto colour = findColour (modulationColourId).withRotatedHue (0.05f).brighter (0.1f);
        // The glow properties are set at each paint, because the colour can change with the
        // look-and-feel.
        glow.setGlowProperties ((float) glowRadius, colour, {});
        glow.applyEffect (modulationImage, g, 1.0f, 0.8f);
    }

    if (! isEnabled())
    {
        g.setColour (Palette::disabledShade);
        g.fillEllipse ((float) filmstripInset, (float) ringTopOffset, (float) getWidth(),
                       (float) (getHeight() - ringTopOffset));
    }
}

void Knob::paintFrame (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (numFrames <= 0)
        return;

    const auto frame = getCurrentFrame();
    if (lazyFrames != nullptr)
    {
        // A lazy frame is a whole image: the same blit as a vertical strip's frame.
        const auto image = lazyFrames->getFrame (frame);
        // The inset is taken off both sides: a knob 60 wide with an inset of 5 draws the frame 50
        // wide.
        g.drawImage (image, filmstripInset, filmstripInset, getWidth() - 2 * filmstripInset,
                     getHeight() - 2 * filmstripInset, 0, 0, image.getWidth(), image.getHeight());
        return;
    }
    if (! filmstrip.isValid())
        return;

    const auto imageWidth = filmstrip.getWidth();
    const auto imageHeight = filmstrip.getHeight();
    // Multiplying before dividing keeps offsets from drifting when the strip does not divide
    // evenly: at 1000 high with 64 frames, frame 32 starts at 500, while 32 times the truncated
    // frame height of 15 would give 480. A horizontal strip ignores the inset.
    if (framesVertical)
        g.drawImage (filmstrip, filmstripInset, filmstripInset, getWidth() - 2 * filmstripInset,
                     getHeight() - 2 * filmstripInset, 0, frame * imageHeight / numFrames, imageWidth,
                     imageHeight / numFrames);
    else
        g.drawImage (filmstrip, 0, 0, getWidth(), getHeight(), frame * imageWidth / numFrames, 0,
                     imageWidth / numFrames, imageHeight);
}

void Knob::resized()
{
    juce::Slider::resized();

    // The new image starts out clear, so the ring is missing until the next timer tick draws it.
    if (getWidth() > 0 && getHeight() > 0)
        modulationImage = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true, juce::NativeImageType());
    else
        modulationImage = {};
}

void Knob::drawModulationToImage()
{
    if (! modulationImage.isValid() || modulationSource == nullptr)
        return;

    modulationImage.clear (modulationImage.getBounds(), juce::Colours::transparentWhite);

    const auto radius = (float) juce::jmin (getWidth() / 2, getHeight() / 2) - ringInset;
    const auto rotary = getRotaryParameters();
    const auto startAngle = rotary.startAngleRadians + ringAngleTrim;
    const auto endAngle = rotary.endAngleRadians - ringAngleTrim;

    const auto proportion = (float) valueToProportionOfLength (getValue());
    auto amount = *modulationSource;

    // Brings an amount in value units to a share of the travel: with a range of -12 to 12, an
    // amount of 6 becomes 0.25.
    if (! modulationIsNormalised)
        amount /= (float) (std::abs (getMinimum()) + getMaximum());

    // A source that is not a number still counts as present, but has no extent to draw.
    if (std::isnan (amount))
        amount = 0.0f;

    const auto span = endAngle - startAngle;
    const auto valueAngle = startAngle + proportion * span;
    // The ring stops at the ends of the travel: a value at 0.75 with an amount of 0.5 would reach
    // 1.25 and is held at the end angle. Taking the smaller and larger angle first keeps the
    // limits in order even when the start angle is the greater one.
    const auto modulationAngle =
        juce::jlimit (juce::jmin (startAngle, endAngle), juce::jmax (startAngle, endAngle), valueAngle + amount * span);

    juce::Path ring;
    // The segment runs from the value to the modulated position, so a negative amount draws it
    // backwards from the value.
    ring.addPieSegment ((float) getWidth() * 0.5f - radius, (float) getHeight() * 0.5f - radius + (float) ringTopOffset,
                        2.0f * radius, 2.0f * radius, valueAngle, modulationAngle, ringInnerProportion);

    juce::Graphics g (modulationImage);
    g.setColour (! isEnabled() ? Palette::disabledGrey : findColour (modulationColourId));
    g.fillPath (ring);
}

void Knob::timerCallback()
{
    if (modulationSource == nullptr)
        return;

    // Redrawn on each tick even when the amount has not changed, because the ring also starts from
    // the slider's value, which may have moved.
    if (*modulationSource != 0.0f)
    {
        modulationShown = true;
        drawModulationToImage();
        repaint();
    }
    else if (modulationShown)
    {
        // One last clear and repaint removes the ring; after that, a source at zero costs no more
        // painting.
        if (modulationImage.isValid())
            modulationImage.clear (modulationImage.getBounds(), juce::Colours::transparentWhite);

        repaint();
        modulationShown = false;
    }
}

void Knob::sliderValueChanged (juce::Slider*) {}

void Knob::sliderDragEnded (juce::Slider*)
{
    // The middle of the travel, which in a skewed range is not the mean of minimum and maximum.
    if (returnToCentreOnRelease)
        setValue (proportionOfLengthToValue (0.5), juce::sendNotificationAsync);
}

}   // namespace morvish
