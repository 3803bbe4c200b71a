#pragma once

#include <juce_graphics/juce_graphics.h>

/** The main panel's 788 x 582 opaque background: brushed dark face, the title, the knob's well with its
    scale, the AMOUNT caption and the bottom bar with the TYPE caption, the two control slots and the
    maker's logo. Everything the widgets do not draw themselves. */
class BackgroundPainter
{
public:
    juce::Image render() const;

private:
    void paintPanel (juce::Graphics& g) const;
    void paintTitle (juce::Graphics& g) const;
    void paintWell (juce::Graphics& g) const;
    void paintScale (juce::Graphics& g) const;
    void paintBottomBar (juce::Graphics& g) const;
    void paintLogo (juce::Graphics& g, juce::Point<float> centre) const;
};
