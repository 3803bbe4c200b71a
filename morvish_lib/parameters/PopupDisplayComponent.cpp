/*
 * Sizes and draws a slider's one-line value bubble, with font and placement taken from the
 * slider's LookAndFeel at construction.
 */
#include "parameters/PopupDisplayComponent.h"

namespace morvish
{
PopupDisplayComponent::PopupDisplayComponent (juce::Slider& s)
    : slider (&s), font (s.getLookAndFeel().getSliderPopupFont (s))
{
    setAlwaysOnTop (true);
    setAllowedPlacement (s.getLookAndFeel().getSliderPopupPlacement (s));
    setLookAndFeel (&s.getLookAndFeel());
}

PopupDisplayComponent::~PopupDisplayComponent() { setLookAndFeel (nullptr); }

void PopupDisplayComponent::getContentSize (int& width, int& height)
{
    // Rounded up so a fractional width is not cut: 40.2 gives 41 + 12 = 53.
    width = (int) std::ceil (font.getStringWidthFloat (text)) + 12;
    height = (int) (font.getHeight() * 1.5f);
}

void PopupDisplayComponent::paintContent (juce::Graphics& g, int width, int height)
{
    g.setFont (font);
    // Once the slider is deleted, the colour lookup starts from the bubble itself.
    const juce::Component& colourSource = slider != nullptr ? static_cast<juce::Component&> (*slider) : *this;
    g.setColour (colourSource.findColour (juce::TooltipWindow::textColourId, true));
    g.drawFittedText (text, juce::Rectangle<int> (width, height), juce::Justification::centred, 1);
}

}   // namespace morvish
