/*
 * Keeps what the audio callback needs between blocks: the saturation stage and a bypass flag.
 * Parameter callbacks write to both, and processBlock() picks the values up. Amount and bypass
 * cross threads through atomics, whereas a Type change takes the callback lock.
 */
#pragma once

#include "MultiSaturation.h"
#include "state/ExoAudioProcessor.h"

#include <atomic>

/** The plug-in: three host parameters (Amount, Bypass, Type) feeding the saturation stage. */
class DistortionAudioProcessor : public morvish::ExoAudioProcessor
{
public:
    DistortionAudioProcessor();
    ~DistortionAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    // This override alone would hide the base's double-precision overload, hence the
    // using-declaration after it.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    bool silenceInProducesSilenceOut() const override;

    bool isBypassed() const noexcept { return bypassed.load(); }

    MultiSaturation saturation;
    // Filled in the initialiser list, so it is ready when the constructor body hands it to the
    // Type parameter.
    const juce::StringArray typeNames;   // SaturationType's labels

private:
    // Read once per block, so a change made during a block applies from the next one.
    std::atomic<bool> bypassed{ false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DistortionAudioProcessor)
};
