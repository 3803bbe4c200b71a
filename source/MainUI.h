#pragma once

#include "gui/ExoComboBox.h"
#include "gui/ImageToggleButton.h"
#include "gui/Knob.h"
#include "state/PluginState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The product's panel: the 788 x 582 background artwork with the Amount knob, the Type box and the
    Bypass button laid out once in base coordinates. The editor scales it and binds its controls; the
    panel unbinds every parameter before its widgets die. */
class MainUI : public juce::Component, public juce::ComboBox::Listener, public juce::Button::Listener
{
public:
    static constexpr int panelWidth = 788;
    static constexpr int panelHeight = 582;

    MainUI();
    ~MainUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;

    /** Set by the editor after construction; only the destructor uses it. */
    morvish::PluginState* registry = nullptr;
    std::unique_ptr<morvish::Knob> amountKnob;
    std::unique_ptr<morvish::ImageToggleButton> bypassButton;
    std::unique_ptr<morvish::ExoComboBox> typeBox;
    juce::Image background;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainUI)
};
