/*
 * Overrides a few drawing details of the base look.
 */
#include "TarvoLookAndFeel.h"

TarvoLookAndFeel::TarvoLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::black.brighter (0.2f));
}

void TarvoLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The button's background colour is ignored.
    drawButtonOutline (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, 4.0f);
}

juce::Font TarvoLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Text takes 70 % of the height, capped at 30: height 40 gives 28, height 50 gives 30.
    return makeFont (juce::jmin (30.0f, 0.7f * (float) buttonHeight));
}
