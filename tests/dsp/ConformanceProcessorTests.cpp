/*
 * Runs a freshly prepared processor through processBlock with no plug-in wrapper around it and
 * checks what comes back. Each test builds an Engine, sets parameters by name, then pushes buffers
 * through it and expects a bad sample count of zero. An Engine keeps its processor's state between
 * blocks, so the order of blocks within a test matters. Two tests also measure level, to tell
 * processed sound from silence.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/SignalChecks.h"

#include <limits>

// What the bundles' hosts may do to the processor that a VST3 host may not: JUCE's processor contract
// takes the prepared block size as a hint, so blocks may be longer (LV2 and standalone hosts send them), up to
// and beyond the engine's own internal limits. Also the inputs a validator feeds: silence, subnormal, huge.

using tarvo::test::countBadSamples;
using tarvo::test::StreamingSignal;

namespace
{
constexpr int numTypes = 8;
// Turns a type number into the normalised value that set() passes on: type 5 becomes 5 / 24, about
// 0.208.
constexpr float typeRangeEnd = 24.0f;

struct Engine
{
    explicit Engine (int channels, double rate = 48000.0, int block = 512)
    {
        processor.setPlayConfigDetails (channels, channels, rate, block);
        processor.prepareToPlay (rate, block);
    }

    // The name must match exactly; one that matches no parameter changes nothing and reports
    // nothing.
    void set (const char* name, float normalised)
    {
        for (auto* p : processor.getParameters())
            if (p->getName (64) == name)
                p->setValue (normalised);
    }

    // Works in place: the buffer holds the input before the call and the output after it.
    int process (juce::AudioBuffer<float>& buffer)
    {
        processor.processBlock (buffer, midi);
        return countBadSamples (buffer);
    }

    DistortionAudioProcessor processor;
    juce::MidiBuffer midi;
};

TEST (ProcessorConformance, TakesBlocksFromOneSampleToBeyondItsInternalLimits)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        Engine engine (2, rate, 512);
        engine.set ("Amount", 0.7f);
        engine.set ("Type", 5.0f / typeRangeEnd);
        StreamingSignal signal (rate);
        // 513 and 1024 exceed the 512 samples prepared above.
        for (int size : { 1, 2, 511, 512, 513, 1024 })
        {
            juce::AudioBuffer<float> buffer (2, size);
            signal.fill (buffer);
            EXPECT_EQ (engine.process (buffer), 0) << size;
        }
    }

    // One rate is enough for the long blocks: the limits are in samples, not in time.
    Engine engine (2, 44100.0, 512);
    engine.set ("Amount", 1.0f);
    StreamingSignal signal (44100.0);
    for (int size : { 4095, 4096, 4097, 16384, 16385, 20000 })
    {
        juce::AudioBuffer<float> buffer (2, size);
        signal.fill (buffer);
        EXPECT_EQ (engine.process (buffer), 0) << size;
        // Looks only at channel 0's second half, samples 10000 to 19999 of a 20000 block, so a
        // tail left silent fails.
        EXPECT_GT (buffer.getMagnitude (0, size / 2, size / 2), 0.01f) << "the end of a long block is processed too";
    }
}

TEST (ProcessorConformance, EveryTypeAndAmountGivesCleanOutputAndQuietSilence)
{
    for (int channels : { 1, 2 })
    {
        // Runs from 0 to 9, one step past each end of the 1 to 8 that numTypes spans.
        for (int type = 0; type <= numTypes + 1; ++type)
        {
            for (float amount : { 0.0f, 0.5f, 1.0f })
            {
                SCOPED_TRACE (juce::String (channels) + " channels, type " + juce::String (type) + ", amount " +
                              juce::String (amount));
                Engine engine (channels, 48000.0, 256);
                engine.set ("Amount", amount);
                engine.set ("Type", (float) type / typeRangeEnd);

                StreamingSignal signal (48000.0, 0.9f);
                juce::AudioBuffer<float> buffer (channels, 256);
                int bad = 0;
                for (int b = 0; b < 4; ++b)
                {
                    signal.fill (buffer);
                    bad += engine.process (buffer);
                }
                float tail = 0.0f;
                for (int b = 0; b < 40; ++b)
                {
                    // Needed on every pass, since the buffer still holds the previous output,
                    // which would otherwise be fed back in.
                    buffer.clear();
                    bad += engine.process (buffer);
                    // The first 30 silent blocks, 7680 samples or 160 ms, are left for the sound
                    // to decay; only the last ten count.
                    if (b >= 30)
                        tail = juce::jmax (tail, buffer.getMagnitude (0, 256));
                }
                EXPECT_EQ (bad, 0);
                EXPECT_LT (tail, 1.0e-3f);
            }
        }
    }
}

TEST (ProcessorConformance, SubnormalTinyAndHugeInputGiveCleanOutput)
{
    // The first three lie below the smallest normal float, about 1.18e-38.
    const float values[] = {
        std::numeric_limits<float>::denorm_min(), 1.0e-39f, -1.0e-38f, 1.0e-30f, 1.0f, -1.0f, 8.0f, -1000.0f
    };
    for (int type = 1; type <= numTypes; ++type)
    {
        SCOPED_TRACE ("type " + juce::String (type));
        Engine engine (2, 48000.0, 128);
        engine.set ("Amount", 1.0f);
        engine.set ("Type", (float) type / typeRangeEnd);
        juce::AudioBuffer<float> buffer (2, 128);
        for (float v : values)
        {
            // A square wave that changes sign every four samples, 6 kHz at this rate.
            for (int i = 0; i < 128; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, (i / 4) % 2 == 0 ? v : -v);
            EXPECT_EQ (engine.process (buffer), 0) << v;
        }
    }
}

}   // namespace
