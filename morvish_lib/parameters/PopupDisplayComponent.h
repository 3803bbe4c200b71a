#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvish
{
/** The value bubble shown while the mouse is over a bound slider: "name: value". */
class PopupDisplayComponent : public juce::BubbleComponent
{
public:
    explicit PopupDisplayComponent (juce::Slider& slider);
    ~PopupDisplayComponent() override;

    void setText (const juce::String& newText) { text = newText; }
    const juce::String& getText() const noexcept { return text; }
    /** The slider it points at; null once that slider is deleted (a bubble outlives an unBind). */
    juce::Slider* getSlider() const noexcept { return slider.getComponent(); }

    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics& g, int width, int height) override;

private:
    // Not owned. Watched rather than referenced: a bubble stays where it is after its parameter is
    // unbound, and may be painted after the slider has gone.
    juce::Component::SafePointer<juce::Slider> slider;
    juce::Font font;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupDisplayComponent)
};

}   // namespace morvish
