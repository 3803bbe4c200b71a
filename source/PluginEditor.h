#pragma once

#include "gui/ExoAudioProcessorEditor.h"

class DistortionAudioProcessor;
class MainUI;

namespace morvish
{
class PluginState;
}

/** The plug-in window: the main panel as the scaled content, its controls bound to "drive", "type"
    and "bypass", opened at the last size. */
class DistortionAudioProcessorEditor : public morvish::ExoAudioProcessorEditor
{
public:
    explicit DistortionAudioProcessorEditor (DistortionAudioProcessor& owner);
    ~DistortionAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    MainUI& getMainUI() const;

    DistortionAudioProcessor& audioProcessor;
    morvish::PluginState* state = nullptr;   // the processor's state, as the processor names it

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DistortionAudioProcessorEditor)
};
