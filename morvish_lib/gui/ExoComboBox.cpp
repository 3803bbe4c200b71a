/*
 * Paints a selection box in layers and steps through its items. Mouse events on the box and its
 * arrows set the hover state that paint reads; an arrow click selects a neighbouring item, and the
 * resulting change message comes back through comboBoxChanged, which records the index and ends
 * the hover look. JUCE's label is kept only as a source of text and layout, so resized has to hide
 * it again and restore a kept layout. The timer does no drawing itself and merely asks for a
 * repaint when the progress value has moved.
 */
#include "gui/ExoComboBox.h"

#include "gui/ColourIds.h"
#include "gui/Palette.h"

namespace morvish
{
namespace
{
constexpr int progressBarHeight = 4;
}   // namespace

ExoComboBox::ExoComboBox (bool shouldHaveArrows) : juce::ComboBox (juce::String()), withArrows (shouldHaveArrows)
{
    // The box is its own listener, so comboBoxChanged also hears selections made from the popup
    // list.
    addListener (this);
    setRepaintsOnMouseActivity (true);

    if (withArrows)
    {
        previousButton = std::make_unique<juce::TextButton> ("<");
        nextButton = std::make_unique<juce::TextButton> (">");

        for (auto* arrow : { previousButton.get(), nextButton.get() })
        {
            // Added without being made visible: the arrows appear only once the mouse enters.
            addChildComponent (arrow);
            arrow->setAlwaysOnTop (true);
            arrow->addListener (this);
            // The box's own handlers see the arrows' mouse events too (hover, and no list on a click).
            arrow->addMouseListener (this, false);
        }
    }
}

ExoComboBox::~ExoComboBox()
{
    // Timer and listener links are cut while the arrows still exist; the arrows themselves are
    // destroyed later, with the members.
    stopTimer();

    if (withArrows)
        for (auto* arrow : { previousButton.get(), nextButton.get() })
        {
            arrow->removeMouseListener (this);
            arrow->removeListener (this);
        }

    removeListener (this);
}

juce::Label* ExoComboBox::getTextLabel() const
{
    // The arrows are children too, but they are buttons and fail the cast. Callers must handle a
    // null result.
    for (auto* child : getChildren())
        if (auto* textLabel = dynamic_cast<juce::Label*> (child))
            return textLabel;

    return nullptr;
}

juce::Colour ExoComboBox::getTextColour() const
{
    const bool useSecondAccent = getProperties().getWithDefault ("Colour2", false);
    return findColour (useSecondAccent ? accent2ColourId : accentColourId);
}

juce::String ExoComboBox::getShownText() const
{
    // Entries pair with items by index, not by item id: with the third item selected, entry 2 is
    // shown. With nothing selected the text is empty, and an index past the end of the array also
    // gives an empty string.
    if (! displayTexts.isEmpty())
    {
        const auto index = getSelectedItemIndex();
        return index >= 0 ? displayTexts[index] : juce::String();
    }

    if (auto* textLabel = getTextLabel())
        return textLabel->getText();

    return getText();
}

void ExoComboBox::setArrowsVisible (bool shouldBeVisible)
{
    // Without arrows both pointers stay null, so this test has to come first.
    if (! withArrows)
        return;

    previousButton->setVisible (shouldBeVisible);
    nextButton->setVisible (shouldBeVisible);
}

void ExoComboBox::mouseEnter (const juce::MouseEvent&)
{
    // Moving from the box onto an arrow sends an exit and then an enter. Both arrive at these
    // handlers, and the later enter brings glow and arrows back.
    mouseIsOver = true;
    setArrowsVisible (true);
    repaint();
}

void ExoComboBox::mouseExit (const juce::MouseEvent&)
{
    mouseIsOver = false;
    setArrowsVisible (false);
    repaint();
}

void ExoComboBox::mouseDown (const juce::MouseEvent& e)
{
    // The arrows step through the items; they never open the list.
    if (withArrows && (e.eventComponent == previousButton.get() || e.eventComponent == nextButton.get()))
        return;

    juce::ComboBox::mouseDown (e);
}

void ExoComboBox::buttonClicked (juce::Button* b)
{
    // A bound parameter's refresh selects without a notification; step from what is really shown.
    if (const auto shown = getSelectedItemIndex(); shown >= 0)
        selectedIndex = shown;

    // Stepping stops at the ends and does not wrap: with three items, ">" at index 2 stays at 2
    // and selects the same item again.
    if (b == previousButton.get())
    {
        if (selectedIndex > 0)
            --selectedIndex;
    }
    else if (b == nextButton.get())
    {
        if (selectedIndex < getNumItems() - 1)
            ++selectedIndex;
    }

    // The notification is asynchronous, so comboBoxChanged runs after this handler has returned
    // and not in the middle of the arrow's click.
    setSelectedId (getItemId (selectedIndex), juce::sendNotificationAsync);
}

void ExoComboBox::comboBoxChanged (juce::ComboBox* box)
{
    // The index is -1 when nothing is selected; a following ">" then leads to item 0.
    selectedIndex = box->getSelectedItemIndex();
    mouseIsOver = false;
    setArrowsVisible (false);
    repaint();
}

void ExoComboBox::keepTextLayout (const TextLayout& layout)
{
    // Stored before it is applied, so that without a label at this moment the next resized still
    // finds it.
    keptTextLayout = layout;
    applyKeptTextLayout();
    repaint();
}

void ExoComboBox::applyKeptTextLayout()
{
    if (! keptTextLayout.has_value())
        return;

    if (auto* textLabel = getTextLabel())
    {
        textLabel->setBounds (keptTextLayout->labelBounds);
        textLabel->setBorderSize (keptTextLayout->border);
        textLabel->setFont (keptTextLayout->font);
        textLabel->setJustificationType (keptTextLayout->justification);
    }
}

void ExoComboBox::resized()
{
    // JUCE ends every rebuild of its label (new look-and-feel, colour or parent) with this call, after
    // the look-and-feel has placed the label: a kept layout goes back on here.
    juce::ComboBox::resized();
    applyKeptTextLayout();

    if (withArrows)
    {
        // In a box 200 wide, each arrow is 40 wide and they start at 0 and 160. The tinted zones
        // in paint use the same fractions; change both together.
        const auto arrowWidth = (int) (0.2f * (float) getWidth());
        previousButton->setBounds (0, 0, arrowWidth, getHeight());
        nextButton->setBounds ((int) (0.8f * (float) getWidth()), 0, arrowWidth, getHeight());
    }

    // A rebuilt label starts out visible and would draw the text a second time over the painted
    // one.
    if (auto* textLabel = getTextLabel())
        textLabel->setVisible (false);
}

void ExoComboBox::timerCallback()
{
    if (progressSource == nullptr)
        return;

    const auto progress = *progressSource;
    if (progress != lastProgress)
    {
        repaint();
        lastProgress = progress;
    }
}

void ExoComboBox::paint (juce::Graphics& g)
{
    const auto colour = getTextColour();
    const auto width = getWidth();
    const auto height = getHeight();
    const bool disabled = ! isEnabled();

    if (glowOnHover && mouseIsOver && ! disabled)
    {
        // A radial gradient from the centre. It has to be drawn before the look-and-feel's box,
        // which goes on top of it.
        g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x66), (float) (width / 2),
                                                 (float) (height / 2), juce::Colours::transparentWhite,
                                                 0.9f * (float) width, 0.8f * (float) height, true));
        g.fillAll();

        if (withArrows)
        {
            // Each channel is darkened to five eighths, so a red of 200 becomes 125.
            const auto zone =
                juce::Colour ((juce::uint8) (colour.getRed() * 0.625f), (juce::uint8) (colour.getGreen() * 0.625f),
                              (juce::uint8) (colour.getBlue() * 0.625f), (juce::uint8) 0x99);
            const auto zoneWidth = (int) (0.2f * (float) width);
            g.setColour (zone);
            g.fillRect (0, 0, zoneWidth, height);
            g.fillRect ((int) (0.8f * (float) width), 0, zoneWidth, height);
        }
    }

    juce::ComboBox::paint (g);

    if (auto* textLabel = getTextLabel())
    {
        const auto font = textLabel->getFont();
        const auto border = textLabel->getBorderSize();
        const juce::Rectangle<int> area (border.getLeft(), border.getTop(),
                                         textLabel->getWidth() - border.getLeftAndRight(),
                                         textLabel->getHeight() - border.getTopAndBottom());
        // The number of lines follows from the height: an area 40 high with a font 15 high allows
        // 2. An area lower than the font would give 0, which is raised to 1.
        g.setColour (colour);
        g.setFont (font);
        g.drawFittedText (getShownText(), area, textLabel->getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          textLabel->getMinimumHorizontalScale());
    }

    if (drawOutline)
    {
        g.setColour (colour);
        g.drawRect (getLocalBounds(), 1);
    }

    // Drawn last, so that the shade dims text and outline as well.
    if (disabled)
    {
        g.setColour (Palette::disabledShade);
        g.fillRoundedRectangle (1.0f, 1.0f, (float) (width - 2), (float) (height - 2), 5.0f);
    }
}

void ExoComboBox::paintOverChildren (juce::Graphics& g)
{
    if (progressSource == nullptr)
        return;

    // A value of exactly 1 means finished and draws no bar; 0.25 in a box 200 wide draws 50
    // pixels. The bar lies above the arrows because it is painted after the children.
    const auto progress = *progressSource;
    if (progress != 1.0f)
    {
        g.setColour (findColour (accentColourId));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth() * progress, (float) progressBarHeight));
    }
}

}   // namespace morvish
