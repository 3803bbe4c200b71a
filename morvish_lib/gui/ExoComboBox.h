#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace morvish
{
/** The framework's selection box: paints its own text in the accent colour (JUCE's label stays hidden),
    glows under the mouse, optionally steps with "<" and ">" arrows and shows a progress bar along its top.
    The popup list is JUCE's, drawn by the look-and-feel. Message thread only. */
class ExoComboBox : public juce::ComboBox,
                    public juce::ComboBox::Listener,
                    public juce::Button::Listener,
                    public juce::Timer
{
public:
    explicit ExoComboBox (bool withArrows);
    ~ExoComboBox() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void timerCallback() override;
    void comboBoxChanged (juce::ComboBox* box) override;

    /** JUCE's own text label of the box: hidden, but its font, border and justification shape the text
        that the box paints. JUCE replaces it whenever the look-and-feel, a colour or the parent changes. */
    juce::Label* getTextLabel() const;
    /** The text that paint() shows for the current selection. */
    juce::String getShownText() const;
    /** The colour of text, glow and outline: the second accent when the property "Colour2" is true. */
    juce::Colour getTextColour() const;

    /** Where and how the text is drawn: the hidden label's bounds, border, font and justification. */
    struct TextLayout
    {
        juce::Rectangle<int> labelBounds;
        juce::Font font;
        juce::Justification justification = juce::Justification::centredLeft;
        juce::BorderSize<int> border{ 1, 5, 1, 5 };   // a new juce::Label's own
    };

    /** Gives the text this layout now and after every rebuild or re-layout of JUCE's label, in place of
        the look-and-feel's own placement. */
    void keepTextLayout (const TextLayout& layout);
    const std::optional<TextLayout>& getKeptTextLayout() const noexcept { return keptTextLayout; }

    juce::StringArray displayTexts;
    bool glowOnHover = true;
    /** A value in 0 … 1 read without a lock; the owner keeps it valid and starts the timer with it. */
    const float* progressSource = nullptr;
    float lastProgress = 0.0f;
    const bool withArrows;
    std::unique_ptr<juce::TextButton> previousButton;
    std::unique_ptr<juce::TextButton> nextButton;
    bool drawOutline = true;
    bool mouseIsOver = false;
    int selectedIndex = 0;

private:
    void setArrowsVisible (bool shouldBeVisible);
    void applyKeptTextLayout();

    std::optional<TextLayout> keptTextLayout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExoComboBox)
};

}   // namespace morvish
