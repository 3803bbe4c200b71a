#pragma once

#include "gui/LazyFilmstrip.h"

#include <memory>

/** The Amount knob's 128 frames of 349 x 349, drawn when first shown by the painter that draws the
    build's filmstrip, with the same pixels. One set is shared by every open editor and freed with the last. */
class AmountKnobFrames
{
public:
    static constexpr int numFrames = 128;
    /** Enough for small back-and-forth moves; about half a megabyte each. */
    static constexpr int framesKept = 8;

    /** The frames every open editor shares; a new set when none is open. Message thread only. */
    static std::shared_ptr<morvish::LazyFilmstrip> getShared();

    /** A new set of its own, for the tests. */
    static std::shared_ptr<morvish::LazyFilmstrip> create();
};
