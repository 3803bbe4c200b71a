/*
 * Draws the fixed artwork of the panel into one bitmap, from back to front: the metal face, the
 * title, the drive scale, the knob well, then the bottom bar with the logo. render creates the
 * image and passes a single Graphics to each paint method in turn; the methods return nothing and
 * communicate only through the pixels already drawn. Many fills are translucent and blend with
 * what lies beneath, so changing the order of the calls changes the picture. Positions are pixel
 * offsets from shared layout values such as wellCentreX, bottomBarTop and typeSlot.
 */
#include "BackgroundPainter.h"

#include "ArtStyle.h"
#include "Engraving.h"

using namespace ArtStyle;

juce::Image BackgroundPainter::render() const
{
    // ARGB although opaque: the GUI's image cache and the panel expect the 8-bit RGBA form.
    juce::Image image (juce::Image::ARGB, panelWidth, panelHeight, true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The panel must come first, because its fillAll covers the whole image. The bar has to follow
    // it, since the panel's edge shading and side bevels run the full height and the bar then
    // paints its own strip over them.
    paintPanel (g);
    paintTitle (g);
    paintScale (g);
    paintWell (g);
    paintBottomBar (g);
    return image;
}

void BackgroundPainter::paintPanel (juce::Graphics& g) const
{
    const auto w = (float) panelWidth;
    const auto h = (float) panelHeight;
    // The gradient ends at bottomBarTop rather than at the image's lower edge, so the face shows
    // its full range; rows further down simply keep panelBottom.
    g.setGradientFill (juce::ColourGradient (panelTop, 0.0f, 0.0f, panelBottom, 0.0f, (float) bottomBarTop, false));
    g.fillAll();

    // Brushed metal: horizontal hairlines only, so that each row stays one colour and compresses well.
    juce::Random random (0x7a2b0);
    // The generator has a fixed seed and is asked for one number per row, so every render gives
    // the same grain. An extra draw from it would shift the pattern of all later rows.
    for (int y = 0; y < bottomBarTop; ++y)
    {
        const auto light = random.nextFloat();
        // One number picks both tone and strength: its distance from 0.5 sets the alpha, from
        // 0.012 up to about 0.034. For example, 0.9 gives white at 0.012 + 0.022 * 0.8 = 0.0296,
        // while exactly 0.5 gives black at 0.012.
        g.setColour ((light > 0.5f ? juce::Colours::white : juce::Colours::black)
                         .withAlpha (0.012f + 0.022f * std::abs (light - 0.5f) * 2.0f));
        g.fillRect (0, y, panelWidth, 1);
    }

    // A soft pool of light behind the knob.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.07f), wellCentreX, wellCentreY - 40.0f,
                                             juce::Colours::transparentWhite, wellCentreX + 330.0f, wellCentreY, true));
    // The gradient is radial, and its radius is the distance between its two points: 330 across
    // and 40 down make about 332 pixels. Beyond that the fill is fully transparent.
    g.fillRect (0.0f, 0.0f, w, (float) bottomBarTop);

    // Darkened edges frame the face.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.35f), 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, 90.0f, 0.0f, false));
    g.fillRect (0.0f, 0.0f, 90.0f, h);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.35f), w, 0.0f,
                                             juce::Colours::transparentBlack, w - 90.0f, 0.0f, false));
    g.fillRect (w - 90.0f, 0.0f, 90.0f, h);

    // Outer bevel.
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    g.fillRect (0.0f, 0.0f, w, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    // The side lines start one pixel down, so the translucent white does not blend twice with the
    // top line in the corners.
    g.fillRect (0.0f, 1.0f, 1.0f, h);
    g.fillRect (w - 1.0f, 1.0f, 1.0f, h);

    for (auto p : { juce::Point<float> (20.0f, 20.0f), juce::Point<float> (w - 20.0f, 20.0f) })
        Engraving::screw (g, p, 6.5f, p.x < w * 0.5f ? 0.6f : 2.1f);
}

void BackgroundPainter::paintTitle (juce::Graphics& g) const
{
    const auto titleFont = Engraving::font (27.0f, false, 0.06f);
    const auto brandFont = Engraving::font (27.0f, true, 0.06f);
    const juce::String brand ("Morvish ");
    const juce::String product ("Tarvo X");
    const auto baseline = 46.0f;

    // Two runs on one baseline: the maker's name in silver, the product's in gold.
    const auto brandWidth = titleFont.getStringWidthFloat (brand);
    const auto productWidth = brandFont.getStringWidthFloat (product);
    const auto left = wellCentreX - (brandWidth + productWidth) * 0.5f;

    // The space is trimmed here because it has no outline. The path is then moved by its own
    // bounds, so the visible edge of the first letter lands on left whatever x textPath was given.
    auto brandPath = Engraving::textPath (brand.trimEnd(), titleFont, 0.0f, baseline);
    brandPath.applyTransform (juce::AffineTransform::translation (left - brandPath.getBounds().getX(), 0.0f));
    auto productPath = Engraving::textPath (product, brandFont, 0.0f, baseline);
    productPath.applyTransform (
        juce::AffineTransform::translation (left + brandWidth - productPath.getBounds().getX(), 0.0f));

    Engraving::fillEmbossed (g, brandPath, brandLight, brandShade);
    // The glow goes down before the embossed fill, so that it spreads around the letters without
    // veiling them.
    Engraving::glowPath (g, productPath, gold, 9.0f, 4, 0.10f);
    Engraving::fillEmbossed (g, productPath, goldLight, goldDeep);

    // Hairlines that lead the eye into the title, fading outwards.
    const auto inner = 18.0f;
    const auto titleLeft = brandPath.getBounds().getX() - inner;
    const auto titleRight = productPath.getBounds().getRight() + inner;
    // The half pixel puts the line at 36.5, so antialiasing spreads it over two rows at half
    // strength each. The widths below presume a title that stays more than 40 pixels clear of both
    // panel sides; a wider one would make them negative.
    const auto lineY = baseline - 9.5f;
    g.setGradientFill (
        juce::ColourGradient (gold.withAlpha (0.0f), 40.0f, 0.0f, gold.withAlpha (0.55f), titleLeft, 0.0f, false));
    g.fillRect (40.0f, lineY, titleLeft - 40.0f, 1.0f);
    g.setGradientFill (juce::ColourGradient (gold.withAlpha (0.55f), titleRight, 0.0f, gold.withAlpha (0.0f),
                                             (float) panelWidth - 40.0f, 0.0f, false));
    g.fillRect (titleRight, lineY, (float) panelWidth - 40.0f - titleRight, 1.0f);
}

void BackgroundPainter::paintScale (juce::Graphics& g) const
{
    const juce::Point<float> centre (wellCentreX, wellCentreY);
    constexpr int steps = 24;   // half-decibel steps of the 0 ... 12 dB drive
    // The bound is inclusive: 24 steps need 25 marks, so that both ends of the arc get one.
    for (int i = 0; i <= steps; ++i)
    {
        const auto angle = arcStart + (arcEnd - arcStart) * (float) i / (float) steps;
        // Every fourth step is 2 dB, so i = 8 is the long mark at 4 dB and i = 9 a short one at
        // 4.5 dB.
        const bool major = i % 4 == 0;
        const auto from = polar (centre, major ? 184.0f : 185.5f, angle);
        const auto to = polar (centre, major ? 193.0f : 190.0f, angle);
        const auto shade = (float) i / (float) steps;
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawLine ({ from.translated (0.0f, 1.0f), to.translated (0.0f, 1.0f) }, major ? 2.2f : 1.4f);
        // The marks run from grey at 0 dB to gold at full drive. The alpha is set after the blend,
        // so it depends on the mark's length alone.
        g.setColour (captionGrey.interpolatedWith (gold, shade).withAlpha (major ? 0.95f : 0.6f));
        g.drawLine ({ from, to }, major ? 2.0f : 1.2f);
    }

    const auto labelFont = Engraving::font (13.0f, true, 0.05f);
    const auto zero = polar (centre, 207.0f, arcStart);
    const auto twelve = polar (centre, 207.0f, arcEnd);
    // The y passed is a baseline, so 5 pixels are added to bring the middle of the characters
    // level with the end of the arc. The longer label below also moves 14 pixels right.
    Engraving::fillEmbossed (g, Engraving::textPath ("0", labelFont, zero.x, zero.y + 5.0f), silver, captionGrey);
    Engraving::fillEmbossed (g, Engraving::textPath ("+12 dB", labelFont, twelve.x + 14.0f, twelve.y + 5.0f), goldLight,
                             gold.darker (0.3f));
}

void BackgroundPainter::paintWell (juce::Graphics& g) const
{
    const juce::Point<float> centre (wellCentreX, wellCentreY);
    auto circle = [centre] (float r) { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre); };

    // Cast shadow of the bezel on the panel.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), centre.x, centre.y + 6.0f,
                                             juce::Colours::transparentBlack, centre.x, centre.y + 6.0f + 192.0f,
                                             true));
    // The shadow is centred 6 pixels low and reaches 192, beyond the bezel's 181, so it also falls
    // faintly on the inner ends of the scale marks, which are already drawn.
    g.fillEllipse (circle (192.0f).translated (0.0f, 6.0f));

    // Machined bezel ring: lit from above, the inner chamfer the other way round.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9a9da4), centre.x, centre.y - 181.0f,
                                             juce::Colour (0xff202226), centre.x, centre.y + 181.0f, false));
    // The discs go from largest to smallest, and each leaves only a ring of the previous one
    // visible; here that ring is 4 pixels wide.
    g.fillEllipse (circle (181.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff101114), centre.x, centre.y - 177.0f,
                                             juce::Colour (0xff6d7078), centre.x, centre.y + 177.0f, false));
    g.fillEllipse (circle (177.0f));
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    // A 0.8 pixel stroke at radius 180.5 stays just inside the bezel's outer edge.
    g.drawEllipse (circle (180.5f), 0.8f);

    // The black well itself, with a shadow from its upper rim falling inwards.
    g.setColour (juce::Colour (0xff040405));
    g.fillEllipse (circle (wellRadius));
    juce::ColourGradient innerShade (juce::Colours::transparentBlack, centre.x, centre.y + 30.0f, juce::Colours::black,
                                     centre.x, centre.y + 30.0f - wellRadius - 30.0f, true);
    // Shading starts only at 82% of the gradient's radius, which is wellRadius + 30 about a point
    // 30 below the centre. For a well radius of 170, the top rim lies at 200 and is black, the
    // shadow ends 36 pixels further in, and the bottom rim at 140 stays clear.
    innerShade.addColour (0.82, juce::Colours::transparentBlack);
    g.setGradientFill (innerShade);
    g.fillEllipse (circle (wellRadius));
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.04f), centre.x, centre.y + wellRadius,
                                             juce::Colours::transparentWhite, centre.x, centre.y + 60.0f, false));
    // A faint reflection that is strongest at the bottom rim and gone 60 pixels below the centre,
    // so the upper well keeps its black.
    g.fillEllipse (circle (wellRadius));

    // AMOUNT, centred under the well.
    const auto caption = Engraving::font (17.0f, true, 0.32f);
    const auto path = Engraving::textPath ("AMOUNT", caption, centre.x, 463.0f);
    Engraving::glowPath (g, path, gold, 7.0f, 3, 0.08f);
    Engraving::fillEmbossed (g, path, goldLight, gold.darker (0.25f));
}

void BackgroundPainter::paintBottomBar (juce::Graphics& g) const
{
    const auto top = (float) bottomBarTop;
    const auto w = (float) panelWidth;
    const auto h = (float) panelHeight;

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRect (0.0f, top - 5.0f, w, 5.0f);
    g.setGradientFill (juce::ColourGradient (barTop, 0.0f, top, barBottom, 0.0f, h, false));
    g.fillRect (0.0f, top, w, h - top);
    g.setColour (juce::Colours::black);
    g.fillRect (0.0f, top, w, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.09f));
    g.fillRect (0.0f, top + 1.0f, w, 1.0f);
    // A gold thread along the bar's upper edge.
    g.setGradientFill (juce::ColourGradient (gold.withAlpha (0.0f), 0.0f, 0.0f, gold.withAlpha (0.0f), w, 0.0f, false));
    {
        juce::ColourGradient thread (gold.withAlpha (0.0f), 60.0f, 0.0f, gold.withAlpha (0.0f), w - 60.0f, 0.0f, false);
        // Both end stops are transparent, so the thread is visible only because of this middle
        // stop. A quarter of the way along, its alpha is about 0.225.
        thread.addColour (0.5, gold.withAlpha (0.45f));
        g.setGradientFill (thread);
        g.fillRect (60.0f, top - 1.0f, w - 120.0f, 1.0f);
    }

    // Clear of the corner handle, which covers the bottom right 40 x 40 of the panel at the default size.
    for (auto p : { juce::Point<float> (20.0f, top + 24.0f), juce::Point<float> (w - 20.0f, top + 24.0f) })
        Engraving::screw (g, p, 6.5f, p.x < w * 0.5f ? 2.6f : 1.1f);

    // TYPE, right-aligned against the type slot.
    const auto slot = typeSlot.toFloat();
    const auto caption = Engraving::font (17.0f, true, 0.32f);
    auto typePath = Engraving::textPath ("TYPE", caption, 0.0f, slot.getCentreY() + 6.0f);
    // Aligning by the right edge of the outline makes the visible gap 16 pixels: a slot starting
    // at x = 200 puts the last letter's edge at 184.
    typePath.applyTransform (
        juce::AffineTransform::translation (slot.getX() - 16.0f - typePath.getBounds().getRight(), 0.0f));
    Engraving::glowPath (g, typePath, gold, 7.0f, 3, 0.08f);
    Engraving::fillEmbossed (g, typePath, goldLight, gold.darker (0.25f));

    Engraving::recessedSlot (g, slot, 6.0f);
    // The chevron sits right of the type name's area, which ends 30 pixels before the slot's edge.
    {
        const auto cx = slot.getRight() - 16.0f;
        const auto cy = slot.getCentreY() + 1.0f;
        juce::Path chevron;
        chevron.startNewSubPath (cx - 6.0f, cy - 3.0f);
        chevron.lineTo (cx, cy + 3.0f);
        chevron.lineTo (cx + 6.0f, cy - 3.0f);
        const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        g.setColour (juce::Colours::black);
        // The same path is stroked twice, first in black one pixel lower, which gives the gold
        // stroke an edge of shadow.
        g.strokePath (chevron, stroke, juce::AffineTransform::translation (0.0f, 1.0f));
        g.setColour (gold.withAlpha (0.85f));
        g.strokePath (chevron, stroke);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (cx - 16.0f, slot.getY() + 8.0f, 1.0f, slot.getHeight() - 16.0f);
    }

    // The button covers its slot; the wider recess leaves a rim around it.
    Engraving::recessedSlot (g, bypassSlot.toFloat().expanded (3.0f), 8.0f);

    // Only x is fixed here; y follows the type slot, so the logo stays level with it. The ring is
    // then centred at 614 and the lettering starts at 643.
    paintLogo (g, { 676.0f, slot.getCentreY() });
}

void BackgroundPainter::paintLogo (juce::Graphics& g, juce::Point<float> centre) const
{
    // The maker's mark: a ring holding a waveform that folds over into an M.
    const auto markCentre = centre.translated (-62.0f, 0.0f);
    const auto r = 17.0f;
    const auto ring = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (markCentre);

    juce::Path wave;
    const auto x0 = markCentre.x - 10.0f;
    const auto y0 = markCentre.y + 7.0f;
    wave.startNewSubPath (x0, y0);
    // The outline mirrors itself about x0 + 10, the ring's centre. Its feet lie about 12.2 from
    // that centre, or 13.5 with half the stroke, inside the ring's inner edge at 16.
    wave.lineTo (x0 + 4.5f, y0 - 14.0f);
    wave.quadraticTo (x0 + 7.5f, y0 - 17.0f, x0 + 10.0f, y0 - 6.0f);
    wave.quadraticTo (x0 + 12.5f, y0 - 17.0f, x0 + 15.5f, y0 - 14.0f);
    wave.lineTo (x0 + 20.0f, y0);

    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawEllipse (ring.translated (0.0f, 1.0f), 2.0f);
    g.setGradientFill (juce::ColourGradient (goldLight, 0.0f, ring.getY(), goldDeep, 0.0f, ring.getBottom(), false));
    g.drawEllipse (ring, 2.0f);
    const juce::PathStrokeType stroke (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.strokePath (wave, stroke, juce::AffineTransform::translation (0.0f, 1.0f));
    // The gradient spans the ring's height, not the wave's, so both take their light from the same
    // direction and range.
    g.setGradientFill (juce::ColourGradient (goldLight, 0.0f, ring.getY(), gold, 0.0f, ring.getBottom(), false));
    g.strokePath (wave, stroke);

    const auto textLeft = markCentre.x + r + 12.0f;
    auto name = Engraving::textPath ("MORVISH", Engraving::font (18.0f, true, 0.18f), 0.0f, centre.y + 2.0f);
    // Both lines are placed by their visible left edges, as their differing sizes would otherwise
    // leave them unevenly indented.
    name.applyTransform (juce::AffineTransform::translation (textLeft - name.getBounds().getX(), 0.0f));
    auto audio = Engraving::textPath ("AUDIO", Engraving::font (10.0f, false, 0.62f), 0.0f, centre.y + 16.0f);
    audio.applyTransform (juce::AffineTransform::translation (textLeft + 1.0f - audio.getBounds().getX(), 0.0f));
    Engraving::fillEmbossed (g, name, brandLight, brandShade);
    Engraving::fillEmbossed (g, audio, captionGrey.brighter (0.2f), captionGrey);
}
