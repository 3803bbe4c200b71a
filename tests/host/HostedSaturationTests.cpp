/*
 * Renders the same sine through the built VST3 and through a DistortionAudioProcessor created
 * directly in the test, and expects both to settle at the same level. Each case sets Amount and
 * Type, prepares, renders once to let the changes settle and measures the second render. The
 * hosted instance serves all cases one after another, while the local processor is new in each.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/HostedPlugin.h"
#include "support/TestSignals.h"

namespace
{
/** RMS of channel 0 over the second half of the buffer, when the filters have settled. */
float settledRms (const juce::AudioBuffer<float>& buffer)
{
    // For 9600 samples this measures samples 4800 to 9599.
    const auto half = buffer.getNumSamples() / 2;
    return buffer.getRMSLevel (0, half, half);
}

juce::AudioBuffer<float> renderThrough (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input)
{
    // A copy, because the callers render the same input repeatedly.
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += 512)
    {
        // Refers to output's own channels, so processing happens in place. The last block is
        // shorter: 9600 samples make 18 blocks of 512 and one of 384.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                        std::min (512, output.getNumSamples() - start));
        processor.processBlock (block, midi);
    }

    return output;
}
}   // namespace

TEST (HostedSaturation, ASineThroughTheBuiltVst3ComesOutAtTheEngineLevel)
{
    if (tarvo::test::HostedPlugin::getBundle (tarvo::test::PluginFormatKind::vst3) == juce::File())
        GTEST_SKIP() << "the plug-in is not part of this build";

    tarvo::test::HostedPlugin hosted (tarvo::test::PluginFormatKind::vst3);
    ASSERT_TRUE (hosted.isLoaded()) << hosted.getError();
    ASSERT_EQ (hosted.getNumTypesFound(), 1);

    const auto input = tarvo::test::TestSignal{ 48000.0, 1000.0, 0.5f, 0.0f, 1 }.render (2, 9600);

    struct Case
    {
        float amount;
        int type;
    };

    for (const auto& c : { Case{ 1.0f, 1 }, Case{ 0.5f, 4 }, Case{ 1.0f, 6 } })
    {
        SCOPED_TRACE (juce::String ("Amount ") + juce::String (c.amount) + ", Type " + juce::String (c.type));
        hosted->getParameters()[0]->setValue (c.amount);
        hosted->getParameters()[2]->setValue ((float) c.type / 24.0f);
        hosted->prepareToPlay (48000.0, 512);
        renderThrough (hosted.get(), input);   // lets the parameter changes and ramps settle
        const auto viaHost = renderThrough (hosted.get(), input);
        hosted->releaseResources();

        DistortionAudioProcessor local;
        local.getParameters()[0]->setValue (c.amount);
        local.getParameters()[2]->setValue ((float) c.type / 24.0f);
        local.prepareToPlay (48000.0, 512);
        renderThrough (local, input);
        const auto expected = renderThrough (local, input);

        // The tolerance is relative, 0.1 percent of the expected level.
        EXPECT_NEAR (settledRms (viaHost), settledRms (expected), 1.0e-3f * settledRms (expected));
        // Without this, two processors that both pass the sine unchanged would satisfy the
        // comparison above.
        EXPECT_GT (std::abs (settledRms (viaHost) - settledRms (input)), 0.005f);   // the curve acts
    }
}
