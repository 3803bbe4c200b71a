#pragma once

#include <juce_graphics/juce_graphics.h>

/** Drawing helpers shared by the painters: spaced caption type, soft glows, bevelled recesses. */
class Engraving
{
public:
    /** The text as a path, its baseline centred on (centreX, baseline). */
    static juce::Path textPath (const juce::String& text, const juce::Font& font, float centreX, float baseline);

    /** The app's type: the GUI's default sans-serif face, optionally bold, letter-spaced. */
    static juce::Font font (float height, bool bold, float tracking);

    /** Fills the path with a 1-pixel dark drop below it and a vertical gradient from top to bottom. */
    static void fillEmbossed (juce::Graphics& g, const juce::Path& path, juce::Colour top, juce::Colour bottom,
                              float shadowAlpha = 0.7f);

    /** A halo: the path stroked wide at low alpha several times, narrowing towards the core. */
    static void glowPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float maxWidth, int passes,
                          float alpha);

    /** A rounded recess cut into the panel: dark floor, shade under the top edge, light lip at the bottom. */
    static void recessedSlot (juce::Graphics& g, juce::Rectangle<float> area, float corner);

    /** A small flat-head screw. */
    static void screw (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle);
};
