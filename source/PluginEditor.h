#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class DistortionAudioProcessor;

/** The plug-in window (stand-in until the main panel lands). */
class DistortionAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit DistortionAudioProcessorEditor (DistortionAudioProcessor& processor);

    void paint (juce::Graphics& g) override;
};
