#pragma once

#include <juce_graphics/juce_graphics.h>

/** The three 134 x 61 pictures of the Bypass button: off (grey caption on a dark face), off under the
    mouse (gold caption) and on (gold caption on a lit brown face, the lamp glowing). */
class BypassButtonPainter
{
public:
    enum class Look
    {
        off,
        offHover,
        on
    };

    juce::Image render (Look look) const;
};
