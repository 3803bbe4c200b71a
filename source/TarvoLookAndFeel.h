#pragma once

#include "gui/PellarDefaultLookAndFeel.h"

/** The product's look: the framework's dark-and-gold one with a darker popup menu, thicker button
    outlines and larger text-button fonts. */
class TarvoLookAndFeel : public morvish::PellarDefaultLookAndFeel
{
public:
    TarvoLookAndFeel();

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
};
