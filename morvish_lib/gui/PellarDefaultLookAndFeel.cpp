/*
 * Draws buttons, bubbles, popup menus, labels, rotary sliders and the corner resizer with plain
 * vector calls. The constructor fills the colour table, and the drawing methods read it back,
 * either through getAccentColour() or through the control's own findColour(), so a colour set on
 * one control can override the table. Menu sizing and menu drawing share getPopupMenuFont(): JUCE
 * asks for the ideal item size first and later passes the resulting area to the draw call. Nothing
 * is remembered between calls, so each one works from its arguments and the control's present
 * state.
 */
#include "gui/PellarDefaultLookAndFeel.h"

#include "gui/Palette.h"

#include <cmath>

namespace morvish
{
namespace
{
// Taller than a row allows: getIdealPopupMenuItemSize() caps rows at 40, and drawPopupMenuItem()
// then shrinks the font to 40 / 1.3, about 30.8.
constexpr float popupMenuFontHeight = 40.0f;
}   // namespace

PellarDefaultLookAndFeel::PellarDefaultLookAndFeel()
{
    setColour (accentColourId, Palette::accent);
    setColour (accent2ColourId, Palette::accent);
    // The cast picks the byte overload of withAlpha(); a plain int would be ambiguous between byte
    // and float. This half alpha does not reach drawRotarySlider(), which sets its own alpha on
    // the fill colour.
    setColour (juce::Slider::rotarySliderFillColourId, Palette::accent.withAlpha ((juce::uint8) 0x80));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::accent);
    setColour (juce::Label::textColourId, Palette::accent.withAlpha ((juce::uint8) 0xcc));
    // Contrasting black by 0.2 lays white over it at that alpha, which gives a dark grey near
    // 0xff333333.
    setColour (juce::AlertWindow::backgroundColourId, juce::Colours::black.contrasting (0.2f));
    setColour (juce::AlertWindow::outlineColourId, juce::Colours::black);
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colours::black.contrasting (0.2f));
    setColour (juce::TooltipWindow::textColourId, juce::Colours::white);
    setColour (juce::TextButton::textColourOnId, Palette::accent);
    setColour (juce::TextButton::buttonOnColourId, Palette::accent);
    setColour (juce::ScrollBar::thumbColourId, Palette::accent);
    setColour (juce::ScrollBar::backgroundColourId, Palette::accent.withAlpha ((juce::uint8) 0x66));
    setColour (modulationColourId, Palette::accent);
}

juce::Colour PellarDefaultLookAndFeel::getAccentColour() const
{
    // Asks first because findColour() asserts in debug builds when the id is in no table.
    return isColourSpecified (accentColourId) ? findColour (accentColourId) : juce::Colours::black;
}

// The clamp matters for controls that have no size yet: a height of 0 becomes 0.1 instead of an
// invalid font.
juce::Font PellarDefaultLookAndFeel::makeFont (float height)
{
    return juce::Font (juce::jlimit (0.1f, 10000.0f, height));
}

//==============================================================================
void PellarDefaultLookAndFeel::drawButtonOutline (juce::Graphics& g, juce::Button& button,
                                                  bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown,
                                                  float lineThickness) const
{
    auto colour = getAccentColour();

    // Pressed is tested before highlighted because a pressed button is normally under the mouse
    // too, and the press must win.
    if (shouldDrawButtonAsDown)
        colour = colour.darker (0.4f);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.brighter (0.4f);

    g.setColour (colour);
    // The stroke is centred on the button's edge, so its outer half lies outside the bounds: a
    // thickness of 2 shows about one pixel along the straight sides.
    g.drawRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 8.0f, lineThickness);
}

// The background colour JUCE passes is ignored and nothing is filled, so whatever lies behind the
// button shows through.
void PellarDefaultLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    drawButtonOutline (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, 2.0f);
}

juce::Font PellarDefaultLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A button 20 high gets a 12 point font; from 25 upwards the height stays at 15.
    return makeFont (juce::jmin (15.0f, 0.6f * (float) buttonHeight));
}

void PellarDefaultLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    auto colour = getAccentColour();

    if (shouldDrawButtonAsDown)
        colour = colour.brighter (0.6f);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.brighter (0.8f);

    g.setFont (font);
    g.setColour (colour);

    // The indents follow the font and the corner size. A free-standing button of 100 by 24 has a
    // font height of 14.4, a yIndent of 4, a cornerSize of 12 and a fontHeight of 10; each side
    // indent is min (10, 2 + 12 / 2) = 8, which leaves 84 for the text. A connected side divides
    // by 4 instead and gets 5, so the text moves closer to its neighbour.
    const auto yIndent = juce::jmin (4, juce::roundToInt (0.3f * (float) button.getHeight()));
    const auto cornerSize = juce::jmin (button.getWidth(), button.getHeight()) / 2;
    const auto fontHeight = juce::roundToInt (0.7f * font.getHeight());
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = button.getWidth() - leftIndent - rightIndent;

    // A very narrow button can leave a zero or negative width, and then no text is drawn.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - 2 * yIndent,
                          juce::Justification::centred, 2);
}

void PellarDefaultLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool,
                                                 bool shouldDrawButtonAsDown)
{
    // The toggle state shows only in the frame colour. The text keeps the button's own text
    // colour, and a press overrides both on and off.
    auto colour = button.getToggleState() ? getAccentColour().brighter (0.5f) : juce::Colours::grey;

    if (shouldDrawButtonAsDown)
        colour = getAccentColour();

    const auto font = makeFont (juce::jmin (15.0f, 0.75f * (float) button.getHeight()));
    const bool dimmed = ! button.isEnabled();

    // A layer rather than Graphics::setOpacity: the half opacity must survive the colour changes below.
    if (dimmed)
        g.beginTransparencyLayer (0.5f);

    g.setColour (colour);
    g.drawRect (button.getLocalBounds(), 1);

    g.setFont (font);
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 2);

    // Must match the begin above under the same condition, or the graphics context is left with an
    // open layer.
    if (dimmed)
        g.endTransparencyLayer();
}

void PellarDefaultLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble,
                                           const juce::Point<float>& tip, const juce::Rectangle<float>& body)
{
    // Both sizes shrink with the body so that small bubbles keep their shape: a body of 100 by 30
    // gets corners of 6 and an arrow base of 6.
    const auto cornerSize = juce::jmin (20.0f, 0.2f * body.getWidth(), 0.2f * body.getHeight());
    const auto arrowBaseWidth = juce::jmin (20.0f, 0.2f * body.getHeight());

    juce::Path path;
    // The half pixel inset keeps the one pixel outline within the body. The second rectangle is
    // the area the bubble may occupy; joining the tip to the body lets the arrow reach it.
    path.addBubble (body.reduced (0.5f), body.getUnion (juce::Rectangle<float> (tip.x, tip.y, 1.0f, 1.0f)), tip,
                    cornerSize, arrowBaseWidth);

    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (path);
    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

//==============================================================================
void PellarDefaultLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                  bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                                  const juce::String& text, const juce::String& shortcutKeyText,
                                                  const juce::Drawable* icon, const juce::Colour* textColour)
{
    // A separator is two one pixel lines, a faint dark one above a faint light one, which reads as
    // a groove. In an area of height 10 starting at 0 they lie at y = 4 and y = 5. It returns
    // before any text state is set up.
    if (isSeparator)
    {
        const auto line = area.reduced (5, 0);
        const auto y = area.getY() + (area.getHeight() / 2 - 1);
        g.setColour (juce::Colour (0x33000000));
        g.fillRect (line.getX(), y, line.getWidth(), 1);
        g.setColour (juce::Colour (0x66FFFFFF));
        g.fillRect (line.getX(), y + 1, line.getWidth(), 1);
        return;
    }

    // An item's own colour takes precedence over the table's, but only while the row is not
    // highlighted.
    const auto baseTextColour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    if (isHighlighted)
    {
        const auto accent = getAccentColour();
        g.setColour (accent);
        g.fillRect (r);
        // Text on the highlight is black or white, whichever contrasts with the accent. The
        // default gold has a perceived brightness of about 0.8, so it gets black.
        g.setColour (accent.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white);
    }
    else
    {
        g.setColour (baseTextColour);
    }

    // Begun after the highlight has been filled, so only the icon, tick, arrow and texts of an
    // inactive item fade, not the highlight bar. The current colour carries into the layer.
    if (! isActive)
        g.beginTransparencyLayer (0.3f);

    auto font = getPopupMenuFont();
    const auto maxFontHeight = (float) area.getHeight() / 1.3f;

    // Shrinks the font but never enlarges it, so a low row still holds its text: a row of 26
    // limits it to 20.
    if (font.getHeight() > maxFontHeight)
        font.setHeight (juce::jlimit (0.1f, 10000.0f, maxFontHeight));

    g.setFont (font);

    // This column is cut off even when there is neither icon nor tick, so the texts of all rows
    // start at the same x. In a row 40 high, r is 38 high, the column is 47 wide and the drawing
    // area inside it is 41 by 32.
    const auto iconArea = r.removeFromLeft (juce::jmin (r.getWidth(), r.getHeight() * 5 / 4)).reduced (3).toFloat();

    // An icon takes the place of the tick, so a ticked item with an icon shows only the icon.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }

    // The arrow's strip is removed from r before the text is laid out, so the text cannot run
    // under it. Its size comes from the full menu font, not from the copy shrunk above, and the
    // triangle is half as wide as it is tall.
    if (hasSubMenu)
    {
        const auto arrow = 0.5f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight (juce::jmin ((int) arrow, r.getWidth())).getX();
        const auto centreY = (float) (r.getY() + r.getHeight() / 2);

        juce::Path path;
        path.addTriangle (x, centreY - arrow * 0.5f, x, centreY + arrow * 0.5f, x + arrow * 0.5f, centreY);
        g.fillPath (path);
    }

    r.removeFromRight (juce::jmin (3, r.getWidth()));
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        // Scaled from the font already fitted to the row, so in a row of 40 the shortcut is about
        // 23 high beside text of about 31.
        shortcutFont.setHeight (juce::jlimit (0.1f, 10000.0f, font.getHeight() * 0.75f));
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }

    if (! isActive)
        g.endTransparencyLayer();
}

void PellarDefaultLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                           const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont().boldened());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The text starts 12 in from the left and ends 4 before the right edge. Using only the top 80
    // percent and aligning to its bottom leaves a gap beneath: 8 in a header 40 high.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

juce::Font PellarDefaultLookAndFeel::getPopupMenuFont() { return juce::Font (popupMenuFontHeight); }

// Separators and the caller's standard height get no special treatment. With the font of 40 the
// height is 48 cut to 40, and the width is the text plus 80, which makes room for the icon column
// and the arrow. The text is measured before drawPopupMenuItem() shrinks it, so the width errs on
// the generous side.
void PellarDefaultLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool, int, int& idealWidth,
                                                          int& idealHeight)
{
    const auto font = getPopupMenuFont();
    idealHeight = juce::jlimit (18, 40, juce::roundToInt (font.getHeight() * 1.2f));
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

bool PellarDefaultLookAndFeel::shouldPopupMenuScaleWithTargetComponent (const juce::PopupMenu::Options&)
{
    // Lets JUCE apply the target component's scale to the menu, so a menu opened from a scaled
    // editor matches it in size.
    return true;
}

//==============================================================================
void PellarDefaultLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
    // The framework's combo box paints itself.
}

juce::Font PellarDefaultLookAndFeel::getComboBoxFont (juce::ComboBox&) { return juce::Font (30.0f); }

// The combo box takes ownership of the returned label.
juce::Label* PellarDefaultLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    return new juce::Label (juce::String(), juce::String());
}

// The label covers the whole box, with no strip kept free for an arrow, and the colour and font
// set here are what drawLabel() later reads back from it.
void PellarDefaultLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setColour (juce::Label::textColourId, getAccentColour());
    label.setJustificationType (juce::Justification::centred);
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
    label.setFont (getComboBoxFont (box));
}

// Draws text alone: no background, no outline and no dimming when the label is disabled.
void PellarDefaultLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto font = label.getFont();
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());

    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (font);
    // As many lines as fit whole, and at least one: an area 40 high with a font of 14 allows 2.
    g.drawFittedText (label.getText(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

juce::Font PellarDefaultLookAndFeel::getLabelFont (juce::Label&) { return juce::Font (14.0f); }

//==============================================================================
void PellarDefaultLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                                 juce::Slider& slider)
{
    // With the "uni" property set, the arc grows from the middle of the travel instead of from its
    // start. Take angles from 4 to 10 and a position of 0.75: arcStart is 7, pos is 0.25 and angle
    // is 8.5, the same end angle as without the property. Below 0.5, pos is negative and the arc
    // runs backwards from the middle.
    const bool unipolarFromCentre = slider.getProperties().getWithDefault ("uni", false);
    const auto arcStart =
        unipolarFromCentre ? rotaryStartAngle + 0.5f * (rotaryEndAngle - rotaryStartAngle) : rotaryStartAngle;
    const auto pos = unipolarFromCentre ? sliderPos - 0.5f : sliderPos;

    const auto centreX = (float) x + 0.5f * (float) width;
    const auto centreY = (float) y + 0.5f * (float) height;
    // Integer halves less a margin of 5 decide the style by the shorter side: 32 or more gives a
    // radius above 10 and the ring, 12 to 31 gives the small dial, and anything less draws
    // nothing.
    const auto radius = (float) (juce::jmin (width / 2, height / 2) - 5);
    const auto angle = arcStart + pos * (rotaryEndAngle - rotaryStartAngle);
    const bool disabled = ! slider.isEnabled();
    const bool hover = slider.isMouseOverOrDragging() && slider.isEnabled();
    const auto fillColour = slider.findColour (juce::Slider::rotarySliderFillColourId);

    if (radius > 10.0f)
    {
        const auto colour =
            disabled ? Palette::disabledGrey : fillColour.brighter (0.2f).withAlpha (hover ? 1.0f : 0.8f);
        const auto side = 2.0f * radius;

        juce::Path arc;
        // The last argument is the inner radius as a proportion, so the ring is 30 percent of the
        // radius thick.
        arc.addPieSegment (centreX - radius, centreY - radius, side, side, arcStart, angle, 0.7f);
        g.setColour (colour);
        g.fillPath (arc);

        juce::Path track;
        track.addPieSegment (centreX - radius, centreY - radius, side, side, rotaryStartAngle, rotaryEndAngle, 0.7f);
        track.closeSubPath();
        // The full track goes over the value arc at about a tenth of full opacity, so the unfilled
        // part stays faintly visible. Its outline comes last and grows thicker under the mouse.
        g.setColour (colour.withAlpha ((juce::uint8) 0x1A));
        g.fillPath (track);
        g.setColour (disabled ? Palette::disabledGrey : slider.findColour (juce::Slider::rotarySliderOutlineColourId));
        g.strokePath (track, juce::PathStrokeType (disabled ? 0.3f : (hover ? 2.0f : 1.2f)));
        return;
    }

    if (radius <= 0.0f)
        return;

    const auto colour = disabled ? Palette::disabledGrey : fillColour.withAlpha (hover ? 1.0f : 0.8f);
    const auto diameter = 2.0f * radius;

    juce::Path circle;
    circle.addEllipse (-0.4f * diameter, -0.4f * diameter, 0.8f * diameter, 0.8f * diameter);
    juce::Path shape;
    // Turning the outline into a fillable shape lets the ring and pointer be filled in one go, so
    // a translucent colour is not applied twice where they meet.
    juce::PathStrokeType (0.05f * diameter).createStrokedPath (shape, circle);
    shape.addLineSegment ({ 0.0f, 0.0f, 0.0f, 0.1f * diameter - radius }, 0.1f * diameter);

    g.setColour (colour);
    // Rotation must come before the translation, since the shape turns about the origin.
    g.fillPath (shape, juce::AffineTransform::rotation (angle).translated (centreX, centreY));
}

void PellarDefaultLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver,
                                                  bool isMouseDragging)
{
    const auto width = (float) w;
    const auto height = (float) h;
    const auto thickness = juce::jmin (width, height) * 0.1f;

    // Dragging is tested as well because the pointer can leave the corner during a resize.
    g.setColour (isMouseOver || isMouseDragging ? getAccentColour() : juce::Colours::darkgrey);

    // Four parallel diagonals that get shorter towards the bottom right corner. At 16 by 16, i =
    // 0.3 runs from (4.8, 17) to (17, 4.8); the extra pixel puts the line ends past the edge,
    // where they are clipped.
    for (const auto i : { 0.0f, 0.3f, 0.6f, 0.9f })
        g.drawLine (width * i, height + 1.0f, width + 1.0f, height * i, thickness);
}

}   // namespace morvish
