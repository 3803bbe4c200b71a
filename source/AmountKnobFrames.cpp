#include "AmountKnobFrames.h"

#include "artwork/ArtStyle.h"
#include "artwork/KnobFilmstripPainter.h"

static_assert (AmountKnobFrames::numFrames == ArtStyle::knobFrames);

namespace
{
/** The filmstrip was stored as PNG, 8 bits of straight alpha: the window showed each pixel after that
    round trip, so a frame drawn now goes through the same conversion to keep every pixel. */
juce::Image asStoredInPng (juce::Image image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            auto* p = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            p->unpremultiply();
            p->premultiply();
        }
    return image;
}
}   // namespace

std::shared_ptr<morvish::LazyFilmstrip> AmountKnobFrames::getShared()
{
    static std::weak_ptr<morvish::LazyFilmstrip> shared;
    auto frames = shared.lock();
    if (frames == nullptr)
    {
        frames = create();
        shared = frames;
    }
    return frames;
}

std::shared_ptr<morvish::LazyFilmstrip> AmountKnobFrames::create()
{
    // The painter's fixed layers are drawn with the first frame, not with the editor.
    auto painter = std::make_shared<std::unique_ptr<KnobFilmstripPainter>>();
    return std::make_shared<morvish::LazyFilmstrip> (numFrames, framesKept,
                                                     [painter] (int frame)
                                                     {
                                                         if (*painter == nullptr)
                                                             *painter = std::make_unique<KnobFilmstripPainter>();
                                                         return asStoredInPng ((*painter)->renderStripFrame (frame));
                                                     });
}
