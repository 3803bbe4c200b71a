/*
 * Checks a film strip that makes its frames on demand through a callback and keeps a limited
 * number of them. The callback records each frame number it is asked for, so comparing that record
 * with the requests tells a frame made anew from one handed back.
 */
#include <gtest/gtest.h>

#include "gui/LazyFilmstrip.h"

#include <vector>

namespace
{
/** Frames of one pixel whose colour is the frame's number, and a record of every frame made. */
struct CountingFrames
{
    // Ten frames, of which three are kept. The callback writes to made, which is declared later
    // and so constructed later: making a frame during construction would touch a vector that does
    // not exist yet.
    morvish::LazyFilmstrip frames{ 10, 3,
                                   [this] (int frame)
                                   {
                                       made.push_back (frame);
                                       juce::Image image (juce::Image::ARGB, 1, 1, true);
                                       image.setPixelAt (0, 0, juce::Colour (0xff000000u + (juce::uint32) frame));
                                       return image;
                                   } };
    std::vector<int> made;

    int shown (int frame) { return (int) (frames.getFrame (frame).getPixelAt (0, 0).getARGB() & 0xff); }
};

TEST (LazyFilmstrip, MakesNoFrameBeforeOneIsAskedFor)
{
    CountingFrames f;
    EXPECT_EQ (f.frames.getNumFrames(), 10);
    EXPECT_TRUE (f.made.empty());
    EXPECT_EQ (f.frames.getNumFramesKept(), 0);
}

TEST (LazyFilmstrip, MakesEachFrameOnFirstUseAndHandsTheKeptOneBack)
{
    CountingFrames f;
    EXPECT_EQ (f.shown (4), 4);
    EXPECT_EQ (f.shown (4), 4);
    EXPECT_EQ (f.shown (7), 7);
    EXPECT_EQ (f.shown (4), 4);
    EXPECT_EQ (f.made, (std::vector<int>{ 4, 7 }));
    EXPECT_EQ (f.frames.getNumFramesMade(), 2);
}

TEST (LazyFilmstrip, KeepsOnlyTheMostRecentlyShownFrames)
{
    CountingFrames f;
    for (int frame : { 0, 1, 2 })
        f.shown (frame);
    f.shown (0);   // 0 is now the most recent, 1 the oldest
    f.shown (3);   // pushes 1 out
    EXPECT_EQ (f.frames.getNumFramesKept(), 3);
    f.shown (0);
    f.shown (2);
    // Still four entries: frames 0 and 2 survived the arrival of 3, so showing them again made
    // nothing.
    EXPECT_EQ (f.made, (std::vector<int>{ 0, 1, 2, 3 }));
    f.shown (1);
    EXPECT_EQ (f.made, (std::vector<int>{ 0, 1, 2, 3, 1 }));

    for (int frame = 0; frame < 10; ++frame)
        f.shown (frame);
    EXPECT_EQ (f.frames.getNumFramesKept(), 3);
}
}   // namespace
