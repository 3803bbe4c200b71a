/*
 * Drives whole processors through prepareToPlay and processBlock. One test runs two of them side
 * by side and gives only one a bypassed block; the other counts allocations during processBlock
 * over several block sizes, with parameters changing between calls. Parameters are addressed by
 * index, so both tests depend on their order.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "dsp/SaturationStageSupport.h"
#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

// The processor around the stage: bypass and allocation-free process calls.

using tarvo::test::compare;
using tarvo::test::TestSignal;

TEST (SaturationProcessor, BypassIsBitExactAndFreezesTheState)
{
    const auto signal = TestSignal().render (2, 3 * 512);
    DistortionAudioProcessor bypassing, straight;
    juce::MidiBuffer midi;

    for (auto* p : { &bypassing, &straight })
    {
        p->getParameters()[0]->setValue (0.7f);
        p->prepareToPlay (48000.0, 512);
    }

    auto first = tarvo::test::slice (signal, 0, 512);
    auto firstStraight = first;
    bypassing.processBlock (first, midi);
    straight.processBlock (firstStraight, midi);

    bypassing.getParameters()[1]->setValue (1.0f);
    ASSERT_TRUE (bypassing.isBypassed());
    auto dry = tarvo::test::slice (signal, 512, 512);
    // processBlock overwrites its buffer, so the comparison needs a copy of the input.
    const auto input = dry;
    bypassing.processBlock (dry, midi);
    EXPECT_EQ (compare (dry, input).mismatches, 0);
    bypassing.getParameters()[1]->setValue (0.0f);

    // The straight processor never saw the middle block. Equal output here means that the bypassed
    // block changed no state the sound depends on.
    auto next = tarvo::test::slice (signal, 1024, 512);
    auto nextStraight = next;
    bypassing.processBlock (next, midi);
    straight.processBlock (nextStraight, midi);
    EXPECT_EQ (compare (next, nextStraight).mismatches, 0);
}

TEST (SaturationProcessor, ProcessBlockAllocatesNothing)
{
    {
        const tarvo::test::AllocationCounter counter;
        auto probe = std::make_unique<int> (1);
        EXPECT_GE (counter.getCount(), 1u);   // the counter sees allocations at all
    }

    if (tarvo::test::AllocationCounter::countsMalloc())
    {
        const tarvo::test::AllocationCounter counter;
        void* volatile kept = std::malloc (100);   // volatile: the pair must not be optimised away
        std::free (kept);
        EXPECT_GE (counter.getCount(), 1u);
    }

    for (const int channels : { 1, 2 })
        for (const int blockSize : { 1, 7, 512, 4096, 8192, 20000 })
        {
            DistortionAudioProcessor processor;
            processor.prepareToPlay (48000.0, blockSize);
            auto buffer = TestSignal().render (channels, blockSize);
            juce::MidiBuffer midi;
            std::size_t allocations = 0;

            for (int round = 0; round < 4; ++round)
            {
                // The first parameter runs through 0, 0.25, 0.5 and 0.75 and the third through
                // 1/24, 3/24, 5/24 and 7/24, so the work that a changed setting causes inside
                // processBlock is counted too.
                processor.getParameters()[0]->setValue (0.25f * (float) round);
                processor.getParameters()[2]->setValue ((float) (1 + 2 * round) / 24.0f);

                // Created after the setters, so that allocations of theirs are not charged to
                // processBlock.
                const tarvo::test::AllocationCounter counter;
                processor.processBlock (buffer, midi);
                allocations += counter.getCount();
            }

            EXPECT_EQ (allocations, 0u) << channels << " channels, " << blockSize << " samples";
        }
}
