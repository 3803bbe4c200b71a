// Arbitrary bytes as the state blob a host hands the product, with one of each framework section
// attached, then a processed block and a save. Besides crashes and sanitizer reports, the target traps on
// any broken promise of a load: a parameter outside 0..1, a file outside the product folder, a non-finite
// sample, or a saved state that does not load again.

#include "PluginProcessor.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
juce::File productFolderForFuzzing()
{
    return juce::File ("/nonexistent-tarvo-fuzz/Morvish Audio").getChildFile ("TarvoX");
}

class CheckedFileSlot : public morvish::WavetableSlot
{
public:
    using WavetableSlot::WavetableSlot;

    void loadFile (const juce::File& file, bool) override
    {
        // A prefix test: File::isAChildOf recurses once per path step.
        const auto product = productFolderForFuzzing().getFullPathName() + "/";
        if (! file.getFullPathName().startsWith (product))
            __builtin_trap();
    }
};

void attachEverySection (DistortionAudioProcessor& processor)
{
    auto& state = processor.state;
    state.addStringParameter ("UIWidth", "600");
    state.addStringParameter ("UIHeight", "443");
    state.audioBufferSlots.add (new morvish::AudioBufferSlot ("Sample"));

    auto* envelope = state.envelopes.add (new morvish::EnvelopeStages ("Env", 256));
    envelope->renderTable = true;

    state.rackOrders.add (new morvish::EffectRackOrder ("Rack", 4));
    state.matrix = std::make_unique<morvish::ModulationMatrixState> (processor, 4);
    state.floatArrays.add (new morvish::FloatArrayParameter ("Coarse", 8));
    state.floatArrays.add (new morvish::FloatArrayParameter ("Fine", 8, true));
    state.floatArrayGroups.add (new morvish::FloatArrayGroup ("Wave", 16));
    state.wavetableSlots.add (new morvish::WavetableSlot ("Table", true));
    state.wavetableSlots.add (new CheckedFileSlot ("Osc", false));
    state.wavetableSlots.add (new CheckedFileSlot ("Lfo", false, true));
}

void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}
}   // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Never destroyed: JUCE's own statics may already be gone when exit handlers run.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    // No settings file is read or written while fuzzing.
    setenv (morvish::PluginState::makerFolderVariable, "/nonexistent-tarvo-fuzz/Morvish Audio", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) INT_MAX)
        return 0;

    DistortionAudioProcessor processor;
    check (processor.state.productFolder == productFolderForFuzzing());
    attachEverySection (processor);

    processor.setStateInformation (data, (int) size);

    for (auto* parameter : processor.state.getParameters())
    {
        const auto value = parameter->getValue();
        check (std::isfinite (value) && value >= 0.0f && value <= 1.0f);
    }

    for (auto* slot : processor.state.audioBufferSlots)
        if (slot->buffer != nullptr)
            for (int channel = 0; channel < slot->buffer->getNumChannels(); ++channel)
                for (int i = 0; i < slot->buffer->getNumSamples(); ++i)
                    check (std::isfinite (slot->buffer->getSample (channel, i)));

    for (auto v : processor.state.envelopes[0]->table)
        check (std::isfinite (v));

    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            buffer.setSample (channel, i, 0.5f * std::sin (0.05f * (float) i));
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            check (std::isfinite (buffer.getSample (channel, i)));
    processor.releaseResources();

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    check (morvish::ExoAudioProcessor::parseStateBlob (saved.getData(), (int) saved.getSize()) != nullptr);
    return 0;
}
