/*
 * Draws an on/off button either from pictures or through the look-and-feel; setImages switches to
 * pictures, and nothing here switches back. The mouse handlers keep their own over and down flags
 * beside JUCE's button state, and getCurrentImage combines these with the toggle state to choose
 * what paint draws. The button listens to its own clicks to update its text when that is wanted.
 */
#include "gui/ImageToggleButton.h"

#include "gui/ColourIds.h"

namespace morvish
{
ImageToggleButton::ImageToggleButton()
{
    owner = this;
    firstFlag = true;
    setRepaintsOnMouseActivity (true);
    addListener (this);
}

ImageToggleButton::~ImageToggleButton() { removeListener (this); }

void ImageToggleButton::setImages (juce::Image on, juce::Image off, juce::Image offHover)
{
    onImage = std::move (on);
    offImage = std::move (off);
    offHoverImage = std::move (offHover);
    // Switches even when the images passed are invalid; paint then draws nothing rather than
    // falling back to the look-and-feel.
    useLookAndFeel = false;
    repaint();
}

// JUCE's handlers run as well, so that the button's own over/down state stays right for the
// look-and-feel drawing and for a press that leaves the button.
void ImageToggleButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::ToggleButton::mouseEnter (e);
    mouseIsOver = true;
    repaint();
}

void ImageToggleButton::mouseExit (const juce::MouseEvent& e)
{
    juce::ToggleButton::mouseExit (e);
    mouseIsOver = false;
    repaint();
}

void ImageToggleButton::mouseDown (const juce::MouseEvent& e)
{
    juce::ToggleButton::mouseDown (e);
    mouseIsDown = true;
    repaint();
}

void ImageToggleButton::mouseUp (const juce::MouseEvent& e)
{
    juce::ToggleButton::mouseUp (e);
    mouseIsDown = false;
}

void ImageToggleButton::buttonClicked (juce::Button* b)
{
    // The button registered itself, so b is this same button, and its toggle state is already the
    // new one when the click arrives.
    if (textFollowsState)
        b->setButtonText (b->getToggleState() ? "On" : "Off");
}

juce::Image ImageToggleButton::getCurrentImage() const
{
    if (useLookAndFeel)
        return {};

    // The on state comes first, so hovering never changes the on picture.
    if (getToggleState())
        return onImage;

    // While pressed, the button drops back to the plain off picture, which makes the press
    // visible. Without a valid hover picture, the off picture serves for hovering too.
    if (mouseIsOver && ! mouseIsDown && offHoverImage.isValid())
        return offHoverImage;

    return offImage;
}

void ImageToggleButton::paint (juce::Graphics& g)
{
    if (! useLookAndFeel)
    {
        const auto image = getCurrentImage();
        if (image.isValid())
            g.drawImage (image, getLocalBounds().toFloat());

        return;
    }

    if (mouseIsOver)
    {
        const bool useSecondAccent = getProperties().getWithDefault ("Colour2", false);
        const auto colour = findColour (useSecondAccent ? accent2ColourId : accentColourId);
        g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x66), (float) (getWidth() / 2),
                                                 (float) (getHeight() / 2), juce::Colours::transparentWhite,
                                                 0.9f * (float) getWidth(), 0.8f * (float) getHeight(), true));
        // The glow goes down first and the look-and-feel draws the button over it.
        g.fillAll();
    }

    // JUCE's button painting: drawToggleButton with highlighted = not normal, down = down.
    juce::ToggleButton::paint (g);
}

}   // namespace morvish
