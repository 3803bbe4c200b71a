/*
 * Runs stored state files through a real processor and checks both directions. The first test
 * loads each file of the corpus folder into a new processor, then inspects the parameters and
 * saves again. The second compares a new processor's saved bytes with a stored seed, then loads a
 * fuller seed and reads its values back.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

// The fuzzer's seed corpus, with every input that ever made it fail, loaded by the product in the normal
// suite too.
TEST (StateCorpus, EveryStoredInputLoadsSafelyAndSavesALoadableState)
{
    const auto folder = juce::File (TARVO_TEST_FIXTURES_DIR).getChildFile ("state-corpus");
    const auto files = folder.findChildFiles (juce::File::findFiles, false);
    // Without this an empty or misplaced folder would let the loop run zero times and the test
    // pass.
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock input;
        // A zero-length file is a valid case: it reaches the processor as a size of 0.
        ASSERT_TRUE (file.loadFileAsData (input) || file.getSize() == 0);

        DistortionAudioProcessor processor;
        processor.setStateInformation (input.getData(), (int) input.getSize());

        for (auto* parameter : processor.state.getParameters())
        {
            EXPECT_TRUE (std::isfinite (parameter->getValue()));
            EXPECT_GE (parameter->getValue(), 0.0f);
            EXPECT_LE (parameter->getValue(), 1.0f);
        }

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        EXPECT_NE (morvish::ExoAudioProcessor::parseStateBlob (saved.getData(), (int) saved.getSize()), nullptr);
    }
}

TEST (StateCorpus, SeedsOfTheProductsOwnStateMatchWhatItWrites)
{
    const auto folder = juce::File (TARVO_TEST_FIXTURES_DIR).getChildFile ("state-corpus");
    juce::MemoryBlock fresh, everySection;
    ASSERT_TRUE (folder.getChildFile ("fresh-product").loadFileAsData (fresh));
    ASSERT_TRUE (folder.getChildFile ("every-section").loadFileAsData (everySection));

    DistortionAudioProcessor processor;
    juce::MemoryBlock written;
    processor.getStateInformation (written);
    // The bytes are compared before anything is loaded, since the load below changes what the
    // processor would write.
    EXPECT_EQ (written, fresh);

    processor.setStateInformation (everySection.getData(), (int) everySection.getSize());
    // 0.625 has an exact binary form, so the float can be compared without a tolerance.
    EXPECT_EQ (processor.state.getParameter ("drive")->getValue(), 0.625f);
    EXPECT_TRUE (processor.isBypassed());
    EXPECT_EQ (processor.state.presetName, "Warm");
    EXPECT_EQ (processor.state.sequencer.steps.size(), 2);
}
