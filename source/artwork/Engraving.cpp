/*
 * Builds text outlines and paints small relief effects with JUCE. Depth comes from layering: each
 * painter lays shadows or light edges first and covers most of them with the next shape, so the
 * order of the fills matters. The painters leave their last colour or gradient set in the graphics
 * context.
 */
#include "Engraving.h"

#include "ArtStyle.h"

juce::Font Engraving::font (float height, bool bold, float tracking)
{
    // The kerning factor is a fraction of the font height: 0.1 at height 20 adds 2 pixels after
    // each glyph.
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain)
        .withExtraKerningFactor (tracking);
}

juce::Path Engraving::textPath (const juce::String& text, const juce::Font& f, float centreX, float baseline)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (f, text, 0.0f, baseline);
    juce::Path path;
    glyphs.createPath (path);
    // Tracking adds space after the last glyph too; centre on the ink, not the advance.
    const auto ink = path.getBounds();
    // Moves the path sideways only, so the baseline given to the glyph layout stays put.
    path.applyTransform (juce::AffineTransform::translation (centreX - ink.getCentreX(), 0.0f));
    return path;
}

void Engraving::fillEmbossed (juce::Graphics& g, const juce::Path& path, juce::Colour top, juce::Colour bottom,
                              float shadowAlpha)
{
    const auto b = path.getBounds();
    g.setColour (juce::Colours::black.withAlpha (shadowAlpha));
    g.fillPath (path, juce::AffineTransform::translation (0.0f, 1.2f));
    g.setGradientFill (juce::ColourGradient (top, 0.0f, b.getY(), bottom, 0.0f, b.getBottom(), false));
    g.fillPath (path);
}

// Strokes overlap at the core, so their alphas build up there. With maxWidth 16, 6 passes and
// alpha 0.3, widths run from 14.3 down to 1 at alpha 0.05 each, giving about 0.26 in the middle.
void Engraving::glowPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float maxWidth, int passes,
                          float alpha)
{
    for (int i = 0; i < passes; ++i)
    {
        const auto t = (float) (i + 1) / (float) passes;
        g.setColour (colour.withAlpha (alpha / (float) passes));
        g.strokePath (path, juce::PathStrokeType (maxWidth * (1.0f - t) + 1.0f, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }
}

void Engraving::recessedSlot (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    // Light lip below and dark cut above make the slot read as sunk into the bar.
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRoundedRectangle (area.expanded (1.0f).translated (0.0f, 1.0f), corner + 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    // Covers the light shape except for the sliver shifted out below it.
    g.fillRoundedRectangle (area.expanded (1.0f), corner + 1.0f);

    g.setColour (ArtStyle::recess);
    g.fillRoundedRectangle (area, corner);

    juce::Path floor;
    floor.addRoundedRectangle (area, corner);
    g.saveState();
    // Keeps the two rectangular shading fills inside the rounded corners; the restore below lifts
    // the clip again.
    g.reduceClipRegion (floor);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.9f), 0.0f, area.getY(),
                                             juce::Colours::transparentBlack, 0.0f, area.getY() + 12.0f, false));
    g.fillRect (area);
    // Holds the faint white down to 14 pixels above the bottom edge, then fades it out.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.035f), 0.0f, area.getBottom() - 14.0f,
                                             juce::Colours::transparentWhite, 0.0f, area.getBottom(), false));
    g.fillRect (area);
    g.restoreState();
}

void Engraving::screw (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
{
    const auto disc = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillEllipse (disc.expanded (1.0f).translated (0.0f, 1.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8d9096), disc.getX(), disc.getY(),
                                             juce::Colour (0xff303236), disc.getRight(), disc.getBottom(), false));
    g.fillEllipse (disc);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawEllipse (disc.reduced (0.5f), 0.8f);

    const auto a = ArtStyle::polar (centre, radius * 0.72f, slotAngle);
    // Half a turn from the first end, so the slot runs through the centre; for radius 5 it is 7.2
    // long and 1.6 wide.
    const auto b = ArtStyle::polar (centre, radius * 0.72f, slotAngle + juce::MathConstants<float>::pi);
    g.setColour (juce::Colour (0xff141416));
    g.drawLine ({ a, b }, radius * 0.32f);
    g.setColour (juce::Colours::white.withAlpha (0.15f));
    g.drawLine (juce::Line<float> (a, b).withShortenedStart (0.5f).withShortenedEnd (0.5f), 0.5f);
}
