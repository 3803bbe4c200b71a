#pragma once

#include <juce_graphics/juce_graphics.h>

/** The main panel's 788 x 582 background artwork, embedded as zlib-compressed pixels (a PNG of it took
    four times as long to decode), decoded once and shared through the image cache. Message thread only. */
class PanelBackground
{
public:
    static juce::Image get();

private:
    static juce::Image decode();
};
