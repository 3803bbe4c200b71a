#pragma once

#include "state/ExoAudioProcessor.h"

namespace tarvo::test
{
/** The smallest processor the framework base allows: stereo in and out, silent, no editor. Tests that need
    the framework's registry or state code without the product's engine add their own parameters to it. */
class StubProcessor : public morvish::ExoAudioProcessor
{
public:
    StubProcessor()
        : morvish::ExoAudioProcessor (BusesProperties()
                                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "Stub"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
};

}   // namespace tarvo::test
