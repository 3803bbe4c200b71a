#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>

namespace tarvo::test
{
/** Renders a component as a user would see it (its children included) at scale 1. */
inline juce::Image render (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

/** The pixel at a point given by an angle (radians, clockwise from 12 o'clock) and a radius about a centre. */
inline juce::Colour pixelAtAngle (const juce::Image& image, juce::Point<float> centre, float angle, float radius)
{
    return image.getPixelAt (juce::roundToInt (centre.x + radius * std::sin (angle)),
                             juce::roundToInt (centre.y - radius * std::cos (angle)));
}

inline int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& predicate)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += predicate (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

inline bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** Channel-wise closeness, alpha included. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance &&
           std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance &&
           std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance &&
           std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

/** Pixels in ARGB hex, so that failures read well. */
inline std::string hex (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

}   // namespace tarvo::test
