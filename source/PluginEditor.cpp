#include "PluginEditor.h"

#include "PluginProcessor.h"

DistortionAudioProcessorEditor::DistortionAudioProcessorEditor (DistortionAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setSize (394, 291);
}

void DistortionAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
}
