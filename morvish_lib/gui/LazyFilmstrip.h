#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace morvish
{
/** A knob's frames made one at a time when first shown, by a drawing function, instead of one large
    filmstrip decoded up front. Only the few most recently shown frames are kept, so memory stays small
    however far the knob travels. Message thread only. */
class LazyFilmstrip
{
public:
    using FrameMaker = std::function<juce::Image (int frame)>;

    LazyFilmstrip (int numFrames, int framesKept, FrameMaker makeFrame);

    int getNumFrames() const noexcept { return numFrames; }

    /** The frame, made now unless it is one of the kept ones. */
    juce::Image getFrame (int frame);

    int getNumFramesKept() const noexcept { return (int) kept.size(); }
    /** How many times a frame has been made, for the tests and the probe. */
    int getNumFramesMade() const noexcept { return framesMade; }

private:
    struct KeptFrame
    {
        int frame;
        juce::Image image;
    };

    int numFrames;
    size_t framesKept;
    FrameMaker makeFrame;
    std::vector<KeptFrame> kept;   // most recently shown first
    int framesMade = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LazyFilmstrip)
};

}   // namespace morvish
