#pragma once

#include <juce_graphics/juce_graphics.h>

/** The Amount knob's filmstrip: 128 frames of 349 x 349 stacked top to bottom. Frame 0 is a dark face with
    its pointer dot at the lower left; towards frame 127 the face lights up gold, the value arc fills and
    the dot travels clockwise to the lower right. Only the lit parts change from frame to frame, so the
    unchanging layers are drawn once and composited. */
class KnobFilmstripPainter
{
public:
    KnobFilmstripPainter();

    /** The whole strip: the build keeps it as the tests' reference for the frames drawn one by one. */
    juce::Image render() const;
    /** One frame with exactly the pixels it has in the strip, whose row offset changes the rounding of
        the drawing's coordinates: the knob's frames at run time. */
    juce::Image renderStripFrame (int frame) const;
    /** One frame drawn at the origin: the icon and the previews. */
    juce::Image renderFrame (int frame) const;

private:
    static juce::Image emptyStrip();
    /** The layer, drawn now if it has not been: a frame at the minimum needs neither face. */
    static const juce::Image& lazily (juce::Image& layer, juce::Image (*draw)());
    void paintStripFrame (juce::Graphics& g, int frame) const;
    void paintFrame (juce::Graphics& g, float proportion) const;
    static void paintValueArc (juce::Graphics& g, float proportion, float angle);
    static void paintHalo (juce::Graphics& g, float haloUp);
    void paintLitFaces (juce::Graphics& g, float proportion, float lightUp) const;
    static void paintPointerDot (juce::Graphics& g, float angle, float lightUp);

    juce::Image track;               // the groove of the value arc
    juce::Image body;                // shadow, knurled skirt and the dark face
    juce::Image sheen;               // highlights that sit on top of either face
    mutable juce::Image emberFace;   // deep bronze: the face warming up on the way to gold
    mutable juce::Image goldFace;    // the lit face, faded in with the value
};
