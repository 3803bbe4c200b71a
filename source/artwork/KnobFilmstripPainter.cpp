#include "KnobFilmstripPainter.h"

#include "ArtStyle.h"
#include "Engraving.h"

// Shape of this file. The layers that never change with the value are drawn once, each by one function:
// drawTrack (the groove), drawBody (paintContactShadow, paintKnurledSkirt, paintDarkCap) and drawSheen; the
// two lit faces (drawEmberFace, drawGoldFace) when a frame first needs them. paintFrame composites one frame
// from the bottom up: track, paintValueArc, paintHalo, body, paintLitFaces, sheen, paintPointerDot. The
// render functions place frames in the strip (paintStripFrame) or at the origin.

using namespace ArtStyle;

namespace
{
const juce::Point<float> centre (knobSize * 0.5f, knobSize * 0.5f);
constexpr float trackRadius = 157.0f;
constexpr float skirtRadius = 134.0f;
constexpr float faceRadius = 114.0f;
constexpr float dotRadius = 6.5f;
constexpr float dotDistance = 92.0f;

juce::Rectangle<float> circle (float r, juce::Point<float> c = centre)
{
    return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c);
}

juce::Image layer() { return juce::Image (juce::Image::ARGB, knobSize, knobSize, true); }

juce::Path arc (float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    return p;
}

juce::Image drawTrack()
{
    auto image = layer();
    juce::Graphics g (image);
    const auto groove = arc (trackRadius, arcStart, arcEnd);
    const juce::PathStrokeType wide (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (juce::Colours::white.withAlpha (0.09f));
    g.strokePath (groove, wide, juce::AffineTransform::translation (0.0f, 1.2f));
    g.setColour (juce::Colour (0xff1d1f23));
    g.strokePath (groove, wide);
    g.setColour (juce::Colours::black);
    g.strokePath (groove, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

// Contact shadow, offset downwards: the light comes from above.
void paintContactShadow (juce::Graphics& g)
{
    juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.9f), centre.x, centre.y + 9.0f,
                                 juce::Colours::transparentBlack, centre.x, centre.y + 9.0f + skirtRadius + 14.0f,
                                 true);
    shadow.addColour (0.8, juce::Colours::black.withAlpha (0.6f));
    g.setGradientFill (shadow);
    g.fillEllipse (circle (skirtRadius + 14.0f, centre.translated (0.0f, 9.0f)));
}

// Skirt: brushed dark metal lit from the top left, with fine knurling round its edge.
void paintKnurledSkirt (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6e7179), centre.x - 60.0f, centre.y - skirtRadius,
                                             juce::Colour (0xff131417), centre.x + 50.0f, centre.y + skirtRadius,
                                             false));
    g.fillEllipse (circle (skirtRadius));
    constexpr int ridges = 96;
    for (int i = 0; i < ridges; ++i)
    {
        const auto a = juce::MathConstants<float>::twoPi * (float) i / (float) ridges;
        const auto lit = 0.5f + 0.5f * std::cos (a + 0.7f);   // brightest towards the upper left
        g.setColour (juce::Colours::white.withAlpha (0.05f + 0.16f * lit));
        g.drawLine ({ polar (centre, skirtRadius - 9.0f, a), polar (centre, skirtRadius - 1.0f, a) }, 1.1f);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.drawLine ({ polar (centre, skirtRadius - 9.0f, a + 0.032f), polar (centre, skirtRadius - 1.0f, a + 0.032f) },
                    1.1f);
    }
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.drawEllipse (circle (skirtRadius - 0.6f), 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (circle (skirtRadius - 10.0f), 1.5f);
}

// The raised cap, its chamfer and the dark face with its concentric lathe rings.
void paintDarkCap (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8c9098), centre.x, centre.y - faceRadius - 8.0f,
                                             juce::Colour (0xff1a1b1f), centre.x, centre.y + faceRadius + 8.0f, false));
    g.fillEllipse (circle (faceRadius + 8.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0e0f11), centre.x, centre.y - faceRadius,
                                             juce::Colour (0xff55585f), centre.x, centre.y + faceRadius, false));
    g.fillEllipse (circle (faceRadius + 2.0f));

    juce::ColourGradient face (juce::Colour (0xff34363c), centre.x - 35.0f, centre.y - 45.0f, juce::Colour (0xff101114),
                               centre.x + 60.0f, centre.y + 95.0f, true);
    face.addColour (0.55, juce::Colour (0xff1f2024));
    g.setGradientFill (face);
    g.fillEllipse (circle (faceRadius));

    for (float r = 12.0f; r < faceRadius - 4.0f; r += 3.0f)
    {
        g.setColour (juce::Colours::white.withAlpha (0.018f));
        g.drawEllipse (circle (r), 0.8f);
    }
}

juce::Image drawBody()
{
    auto image = layer();
    juce::Graphics g (image);
    paintContactShadow (g);
    paintKnurledSkirt (g);
    paintDarkCap (g);
    return image;
}

juce::Image drawEmberFace()
{
    auto image = layer();
    juce::Graphics g (image);
    juce::ColourGradient warm (juce::Colour (0xff8a6a32), centre.x - 22.0f, centre.y - 34.0f, juce::Colour (0xff24180a),
                               centre.x + 75.0f, centre.y + 110.0f, true);
    warm.addColour (0.45, juce::Colour (0xff5a4119));
    g.setGradientFill (warm);
    g.fillEllipse (circle (faceRadius));
    for (float r = 12.0f; r < faceRadius - 4.0f; r += 3.0f)
    {
        g.setColour (juce::Colours::white.withAlpha (0.03f));
        g.drawEllipse (circle (r), 0.8f);
    }
    return image;
}

juce::Image drawGoldFace()
{
    auto image = layer();
    juce::Graphics g (image);
    juce::ColourGradient lit (juce::Colour (0xfffff6da), centre.x - 22.0f, centre.y - 34.0f, juce::Colour (0xff6e5220),
                              centre.x + 75.0f, centre.y + 110.0f, true);
    lit.addColour (0.12, goldLight);
    lit.addColour (0.42, gold);
    lit.addColour (0.72, juce::Colour (0xffc29f55));
    g.setGradientFill (lit);
    g.fillEllipse (circle (faceRadius));
    for (float r = 12.0f; r < faceRadius - 4.0f; r += 3.0f)
    {
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.drawEllipse (circle (r), 0.8f);
    }
    // Light spilling over the chamfer.
    g.setColour (goldLight.withAlpha (0.5f));
    g.drawEllipse (circle (faceRadius + 1.0f), 2.0f);
    return image;
}

juce::Image drawSheen()
{
    auto image = layer();
    juce::Graphics g (image);
    // A soft specular patch at the top left of the cap, and a crisp rim line.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.16f), centre.x - 40.0f, centre.y - 62.0f,
                                             juce::Colours::transparentWhite, centre.x - 40.0f, centre.y + 10.0f,
                                             true));
    g.fillEllipse (circle (faceRadius - 2.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.35f), centre.x, centre.y - faceRadius,
                                             juce::Colours::transparentWhite, centre.x, centre.y, false));
    g.drawEllipse (circle (faceRadius - 0.5f), 1.0f);
    return image;
}

}   // namespace

KnobFilmstripPainter::KnobFilmstripPainter() : track (drawTrack()), body (drawBody()), sheen (drawSheen()) {}

const juce::Image& KnobFilmstripPainter::lazily (juce::Image& layer, juce::Image (*draw)())
{
    if (! layer.isValid())
        layer = draw();
    return layer;
}

juce::Image KnobFilmstripPainter::render() const
{
    auto strip = emptyStrip();
    juce::Graphics g (strip);
    for (int frame = 0; frame < knobFrames; ++frame)
        paintStripFrame (g, frame);
    return strip;
}

juce::Image KnobFilmstripPainter::renderStripFrame (int frame) const
{
    // Only the frame's own rows of the strip are ever touched, so only they take memory.
    auto strip = emptyStrip();
    {
        juce::Graphics g (strip);
        paintStripFrame (g, frame);
    }
    return strip.getClippedImage ({ 0, frame * knobSize, knobSize, knobSize }).createCopy();
}

juce::Image KnobFilmstripPainter::renderFrame (int frame) const
{
    auto image = layer();
    juce::Graphics g (image);
    paintFrame (g, (float) frame / (float) (knobFrames - 1));
    return image;
}

juce::Image KnobFilmstripPainter::emptyStrip()
{
    // A zeroed software image is one calloc: its pages stay unmapped until drawn on.
    return juce::Image (juce::Image::ARGB, knobSize, knobSize * knobFrames, true, juce::SoftwareImageType());
}

void KnobFilmstripPainter::paintStripFrame (juce::Graphics& g, int frame) const
{
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (0, frame * knobSize, knobSize, knobSize);
    g.setOrigin (0, frame * knobSize);
    paintFrame (g, (float) frame / (float) (knobFrames - 1));
}

void KnobFilmstripPainter::paintFrame (juce::Graphics& g, float p) const
{
    const auto angle = arcStart + p * (arcEnd - arcStart);
    // The face warms up slowly and blazes only near the top of the range; the halo follows sooner.
    const auto lightUp = p * p;
    const auto haloUp = std::pow (p, 1.25f);

    g.drawImageAt (track, 0, 0);
    paintValueArc (g, p, angle);
    paintHalo (g, haloUp);
    g.drawImageAt (body, 0, 0);
    paintLitFaces (g, p, lightUp);
    g.drawImageAt (sheen, 0, 0);
    paintPointerDot (g, angle, lightUp);
}

// The value arc: a gold filament in the groove, its glow growing with the value.
void KnobFilmstripPainter::paintValueArc (juce::Graphics& g, float p, float angle)
{
    if (p > 0.0f)
    {
        const auto value = arc (trackRadius, arcStart, angle);
        Engraving::glowPath (g, value, gold, 16.0f + 10.0f * p, 6, 0.30f + 0.35f * p);
        g.setColour (gold);
        g.strokePath (value, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (goldLight.withAlpha (0.8f));
        g.strokePath (value, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

// Halo in the well around the lit knob.
void KnobFilmstripPainter::paintHalo (juce::Graphics& g, float haloUp)
{
    if (haloUp > 0.0f)
    {
        juce::ColourGradient halo (gold.withAlpha (0.55f * haloUp), centre.x, centre.y, gold.withAlpha (0.0f), centre.x,
                                   centre.y - (trackRadius + 12.0f), true);
        halo.addColour (skirtRadius / (trackRadius + 12.0f), gold.withAlpha (0.45f * haloUp));
        g.setGradientFill (halo);
        g.fillEllipse (circle (trackRadius + 12.0f));
    }
}

// The bronze and gold faces faded in over the dark one. Grey and gold mixed directly turn olive; passing
// through bronze keeps the middle warm.
void KnobFilmstripPainter::paintLitFaces (juce::Graphics& g, float p, float lightUp) const
{
    const auto ember = juce::jlimit (0.0f, 1.0f, p / 0.6f);
    if (ember > 0.0f)
    {
        g.setOpacity (ember * ember * (3.0f - 2.0f * ember));
        g.drawImageAt (lazily (emberFace, drawEmberFace), 0, 0);
        g.setOpacity (1.0f);
    }
    if (lightUp > 0.0f)
    {
        g.setOpacity (lightUp);
        g.drawImageAt (lazily (goldFace, drawGoldFace), 0, 0);
        g.setOpacity (1.0f);
    }
}

// The pointer dot: a glowing gold bead on the dark face that turns into a dark, sunk dot on the lit one.
void KnobFilmstripPainter::paintPointerDot (juce::Graphics& g, float angle, float lightUp)
{
    const auto dot = polar (centre, dotDistance, angle);
    const auto glowAlpha = 0.5f * (1.0f - lightUp);
    if (glowAlpha > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (gold.withAlpha (glowAlpha), dot.x, dot.y, gold.withAlpha (0.0f), dot.x,
                                                 dot.y - dotRadius * 3.0f, true));
        g.fillEllipse (circle (dotRadius * 3.0f, dot));
    }
    // A light bead in a dark setting reads on the dark face and on the gold one alike.
    g.setColour (juce::Colours::white.withAlpha (0.12f + 0.2f * lightUp));
    g.fillEllipse (circle (dotRadius + 2.5f, dot.translated (0.0f, 1.0f)));
    g.setColour (juce::Colour (0xff0c0905));
    g.fillEllipse (circle (dotRadius + 2.0f, dot));
    g.setGradientFill (juce::ColourGradient (juce::Colours::white, dot.x - 1.5f, dot.y - 2.5f,
                                             gold.interpolatedWith (goldLight, lightUp), dot.x, dot.y + dotRadius,
                                             true));
    g.fillEllipse (circle (dotRadius, dot));
}
