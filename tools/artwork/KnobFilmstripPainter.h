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

    juce::Image render() const;
    /** One frame on its own, for a preview. */
    juce::Image renderFrame (int frame) const;

private:
    void paintFrame (juce::Graphics& g, float proportion) const;

    juce::Image track;       // the groove of the value arc
    juce::Image body;        // shadow, knurled skirt and the dark face
    juce::Image emberFace;   // deep bronze: the face warming up on the way to gold
    juce::Image goldFace;    // the lit face, faded in with the value
    juce::Image sheen;       // highlights that sit on top of either face
};
