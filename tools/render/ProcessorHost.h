#pragma once

#include "PluginProcessor.h"

#include <memory>

/** Drives one DistortionAudioProcessor through the calls a DAW makes: create, bus layout, parameter
    values through the registry, prepareToPlay, then processBlock under the callback lock in blocks of a
    fixed size. What it renders is therefore what the plug-in plays. */
class ProcessorHost
{
public:
    struct Settings
    {
        double sampleRate = 48000.0;
        int numChannels = 2;   // 1 or 2: the processor's only layouts
        int blockSize = 512;
        float amount = 0.0f;   // 0..1
        int type = 1;          // 1-based, as the Type parameter counts
        bool bypass = false;
    };

    explicit ProcessorHost (const Settings& settings);
    ~ProcessorHost();

    /** Fails when the processor refuses the layout; nothing may be processed then. */
    juce::Result getStatus() const { return status; }

    /** Processes the first numSamples of every channel in place, one processBlock call per block; the last
        block may be shorter. Successive calls continue the same stream. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    /** The parameter texts the processor itself shows, e.g. "Amount 50.0%, Type Tube 2, Bypass off". */
    juce::String describeParameters() const;

    const Settings& getSettings() const noexcept { return settings; }

    /** The processor's own Type labels, in parameter order. */
    static juce::StringArray getTypeNames();

private:
    Settings settings;
    std::unique_ptr<DistortionAudioProcessor> processor;
    juce::MidiBuffer midi;
    juce::Result status{ juce::Result::ok() };
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE (ProcessorHost)
};
