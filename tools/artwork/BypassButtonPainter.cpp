/*
 * Builds the picture back to front on one opaque image: dark rim, face, edge light, lamp, caption.
 * Later layers cover parts of earlier ones, so the order of the steps matters. The geometry comes
 * from the face rectangle and is the same for each look; the look picks the colours and adds the
 * glows.
 */
#include "BypassButtonPainter.h"

#include "ArtStyle.h"
#include "Engraving.h"

using namespace ArtStyle;

juce::Image BypassButtonPainter::render (Look look) const
{
    // RGB: the picture is opaque and covers its slot; the corners take the slot's own floor colour.
    juce::Image image (juce::Image::RGB, bypassWidth, bypassHeight, true);
    juce::Graphics g (image);
    g.fillAll (recess);

    const bool on = look == Look::on;
    const bool hover = look == Look::offHover;
    // At 134 x 61 the face spans x 3 to 131 and y 3 to 58, with its centre at (67, 30.5).
    const auto face = juce::Rectangle<float> ((float) bypassWidth, (float) bypassHeight).reduced (3.0f);
    constexpr float corner = 6.0f;

    g.setColour (juce::Colours::black);
    // Filled before the face, which leaves one pixel of it showing as a rim; the corner grows by
    // that pixel too, keeping the curves concentric.
    g.fillRoundedRectangle (face.expanded (1.0f), corner + 1.0f);

    if (on)
    {
        // The radius is the distance between the two points, about 82 here, while the face reaches
        // less than 72 from the centre, so the darkest brown is approached but not reached.
        juce::ColourGradient lit (juce::Colour (0xff8a6530), face.getCentreX(), face.getCentreY() - 4.0f,
                                  juce::Colour (0xff3b2810), face.getX(), face.getBottom() + 20.0f, true);
        lit.addColour (0.5, juce::Colour (0xff634619));
        g.setGradientFill (lit);
    }
    else
    {
        const auto top = hover ? juce::Colour (0xff33353b) : juce::Colour (0xff2c2e33);
        g.setGradientFill (
            juce::ColourGradient (top, 0.0f, face.getY(), juce::Colour (0xff17181b), 0.0f, face.getBottom(), false));
    }
    g.fillRoundedRectangle (face, corner);

    // Bevel: a lit upper edge, a dark lower one.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (on ? 0.35f : 0.2f), 0.0f, face.getY(),
                                             juce::Colours::transparentWhite, 0.0f, face.getY() + 10.0f, false));
    // The gradient is clear from y 13 down, so only the top of this outline takes the light.
    g.drawRoundedRectangle (face.reduced (0.5f), corner, 1.0f);
    if (on)
    {
        g.setColour (gold.withAlpha (0.55f));
        g.drawRoundedRectangle (face.reduced (0.5f), corner, 1.0f);
    }

    // Lamp at the left.
    const juce::Point<float> lamp (face.getX() + 20.0f, face.getCentreY());
    const auto lampDisc = juce::Rectangle<float> (9.0f, 9.0f).withCentre (lamp);
    if (on)
    {
        // The glow fades out at radius 14 and its disc ends at 13.5, which leaves no visible edge.
        // The dark ring and the lamp then cover its middle.
        g.setGradientFill (juce::ColourGradient (goldLight.withAlpha (0.6f), lamp.x, lamp.y, gold.withAlpha (0.0f),
                                                 lamp.x, lamp.y - 14.0f, true));
        g.fillEllipse (lampDisc.expanded (9.0f));
    }
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.fillEllipse (lampDisc.expanded (1.5f));
    g.setGradientFill (on ? juce::ColourGradient (juce::Colours::white, lamp.x - 1.0f, lamp.y - 1.5f, gold, lamp.x,
                                                  lamp.y + 5.0f, true)
                          : juce::ColourGradient (juce::Colour (0xff4a4232), lamp.x - 1.0f, lamp.y - 2.0f,
                                                  juce::Colour (0xff1d1a14), lamp.x, lamp.y + 5.0f, true));
    g.fillEllipse (lampDisc);

    const auto text = Engraving::textPath ("BYPASS", Engraving::font (17.0f, true, 0.2f), face.getCentreX() + 11.0f,
                                           face.getCentreY() + 6.0f);
    if (on)
    {
        Engraving::glowPath (g, text, goldLight, 8.0f, 4, 0.25f);
        Engraving::fillEmbossed (g, text, goldLight, gold, 0.8f);
    }
    else if (hover)
    {
        Engraving::glowPath (g, text, gold, 6.0f, 3, 0.10f);
        Engraving::fillEmbossed (g, text, goldLight, gold.darker (0.2f));
    }
    else
    {
        Engraving::fillEmbossed (g, text, juce::Colour (0xff9a9ca2), juce::Colour (0xff6b6e75));
    }
    return image;
}
