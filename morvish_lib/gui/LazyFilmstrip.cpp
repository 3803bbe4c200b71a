/*
 * Serves frames from a short list ordered by last use and calls the maker only on a miss.
 */
#include "gui/LazyFilmstrip.h"

#include <algorithm>

namespace morvish
{
LazyFilmstrip::LazyFilmstrip (int frames, int keep, FrameMaker maker)
    : numFrames (juce::jmax (0, frames)), framesKept ((size_t) juce::jmax (1, keep)), makeFrame (std::move (maker))
{
}

juce::Image LazyFilmstrip::getFrame (int frame)
{
    const auto found =
        std::find_if (kept.begin(), kept.end(), [frame] (const KeptFrame& k) { return k.frame == frame; });
    if (found != kept.end())
    {
        // The hit moves to the front and the others keep their order, so the frame dropped from
        // the back is the one shown longest ago.
        std::rotate (kept.begin(), found, found + 1);
        return kept.front().image;
    }

    auto image = makeFrame (frame);
    ++framesMade;
    kept.insert (kept.begin(), { frame, image });
    if (kept.size() > framesKept)
        kept.pop_back();
    return image;
}

}   // namespace morvish
