#pragma once

#include <juce_graphics/juce_graphics.h>

/** The application icon for desktops: the panel's knob well with the knob lit gold, cut into a rounded
    square with a gold rim. Drawn once large from the panel's own art and scaled to each size. */
class IconPainter
{
public:
    IconPainter (const juce::Image& background, const juce::Image& litKnob);

    /** The icon as a size x size image with transparent corners. */
    juce::Image render (int size) const;

    static constexpr int masterSize = 512;

private:
    juce::Image master;
};
