#pragma once

#include "gui/DragComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvish
{
/** The framework's on/off button drawn from three pictures (on, off, off under the mouse); without
    pictures a toggle button drawn by the look-and-feel with a soft glow under the mouse.
    It knows nothing of parameters. Message thread only. */
class ImageToggleButton : public juce::ToggleButton, public DragComponent, public juce::Button::Listener
{
public:
    ImageToggleButton();
    ~ImageToggleButton() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* b) override;

    void setImages (juce::Image on, juce::Image off, juce::Image offHover);

    /** The picture paint() draws in the current state (invalid when drawn by the look-and-feel). */
    juce::Image getCurrentImage() const;

    bool textFollowsState = false;
    bool mouseIsDown = false;
    bool useLookAndFeel = true;
    juce::Image onImage;
    juce::Image offImage;
    juce::Image offHoverImage;
    bool mouseIsOver = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageToggleButton)
};

}   // namespace morvish
