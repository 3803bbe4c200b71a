/*
 * Composes the icon once, in the constructor, by mapping a square of the panel and the knob onto a
 * rounded tile with one shared transform; render() then only copies or scales that master.
 */
#include "IconPainter.h"

#include "ArtStyle.h"

using namespace ArtStyle;

IconPainter::IconPainter (const juce::Image& background, const juce::Image& litKnob)
    : master (juce::Image::ARGB, masterSize, masterSize, true)
{
    const auto full = (float) masterSize;
    const auto tile = juce::Rectangle<float> (full, full).reduced (full * 0.03f);
    const auto corner = full * 0.18f;
    juce::Path shape;
    shape.addRoundedRectangle (tile, corner);

    // The square of the panel around the well, a little wider than the well, fills the tile.
    const auto cropSide = 2.0f * wellRadius + 30.0f;
    const auto crop = juce::Rectangle<float> (cropSide, cropSide).withCentre ({ wellCentreX, wellCentreY });
    // Moves the crop's corner to the origin before scaling, so the scale does not shift it, then
    // on to the tile's corner.
    const auto toTile = juce::AffineTransform::translation (-crop.getX(), -crop.getY())
                            .scaled (tile.getWidth() / cropSide)
                            .translated (tile.getX(), tile.getY());

    juce::Graphics g (master);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    {
        const juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (shape);
        g.setGradientFill (juce::ColourGradient (panelTop, 0.0f, 0.0f, panelBottom, 0.0f, full, false));
        g.fillAll();
        g.drawImageTransformed (background, toTile);
        const auto knobOrigin =
            juce::Point<float> (wellCentreX, wellCentreY) - juce::Point<float> (knobSize * 0.5f, knobSize * 0.5f);
        // The knob is placed in panel coordinates first, so toTile keeps it centred in the well.
        g.drawImageTransformed (litKnob, juce::AffineTransform::translation (knobOrigin).followedBy (toTile));
    }

    g.setGradientFill (juce::ColourGradient (goldLight, 0.0f, tile.getY(), goldDeep, 0.0f, tile.getBottom(), false));
    // Stroked after the clip is lifted, or its outer half would be cut off. That half is about 4.6
    // pixels and fits the 15.4 pixel margin.
    g.strokePath (shape, juce::PathStrokeType (full * 0.018f));
}

juce::Image IconPainter::render (int size) const
{
    return size == masterSize ? master.createCopy()
                              : master.rescaled (size, size, juce::Graphics::highResamplingQuality);
}
