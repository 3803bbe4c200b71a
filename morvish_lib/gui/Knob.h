#pragma once

#include "gui/DragComponent.h"
#include "gui/LazyFilmstrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace morvish
{
/** The framework's rotary control: a slider that paints one frame of a filmstrip per position, with an
    optional modulation ring. Dragging and the wheel stay JUCE's; menus, reset and the value bubble
    belong to the bound parameter. Message thread only. */
class Knob : public juce::Slider, public juce::Timer, public DragComponent, public juce::Slider::Listener
{
public:
    Knob();
    ~Knob() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    /** Frames stacked top to bottom when framesVertical, else left to right. */
    void setFilmstrip (juce::Image image, int numFrames, bool framesVertical);
    /** Frames made when first shown, each drawn like a vertical filmstrip's frame; may be shared. */
    void setFilmstrip (std::shared_ptr<LazyFilmstrip> frames);

    /** The frame that paint() draws for the current value. */
    int getCurrentFrame();

    float ringInnerProportion = 0.94f;
    float ringInset = 3.0f;
    float ringAngleTrim = 0.2f;
    int glowRadius = 2;
    int ringTopOffset = 0;
    bool ignoreMouseDown = false;
    bool modulationIsNormalised = true;
    bool returnToCentreOnRelease = false;
    int filmstripInset = 0;
    juce::GlowEffect glow;
    juce::Image modulationImage;
    bool modulationShown = false;
    /** Live modulation amount, read without a lock; the owner keeps it valid while it is set. */
    const float* modulationSource = nullptr;
    juce::Image filmstrip;
    std::shared_ptr<LazyFilmstrip> lazyFrames;
    bool framesVertical = false;
    int numFrames = 0;
    bool useSliderLook = true;

private:
    void drawModulationToImage();
    void paintFrame (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

}   // namespace morvish
