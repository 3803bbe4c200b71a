// The product processor's answers to the host, its buses and its three parameters, without a wrapper.
#include <gtest/gtest.h>

#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "parameters/OnOffParameter.h"
#include "parameters/PercentParameter.h"
#include "parameters/StringListParameter.h"
#include "support/BusLayoutCases.h"

#include <cstring>

namespace
{
// Gives each test a processor of its own, so values and preset names set in one test do not reach
// the next.
class ProcessorShell : public testing::Test
{
protected:
    void TearDown() override
    {
        // Setting a value can leave an asynchronous update queued. It is delivered here, while the
        // processor that owns the parameters still exists.
        for (auto* p : processor->state.getParameters())
            p->handleUpdateNowIfNeeded();
    }

    std::unique_ptr<DistortionAudioProcessor> processor = std::make_unique<DistortionAudioProcessor>();
};
}   // namespace

TEST_F (ProcessorShell, StartsWithTheThreeParametersInOrderNotBypassedAtTheirDefaults)
{
    EXPECT_EQ (processor->getName(), "Morvish Tarvo X");

    const auto& parameters = processor->getParameters();
    ASSERT_EQ (parameters.size(), 3);
    // The casts check both the order and the concrete class, which decides how the parameter's
    // text is shown and read. The null checks below must stop the test, as the pointers are used
    // afterwards.
    auto* drive = dynamic_cast<morvish::PercentParameter*> (parameters[0]);
    auto* bypass = dynamic_cast<morvish::OnOffParameter*> (parameters[1]);
    auto* type = dynamic_cast<morvish::StringListParameter*> (parameters[2]);
    ASSERT_NE (drive, nullptr);
    ASSERT_NE (bypass, nullptr);
    ASSERT_NE (type, nullptr);

    EXPECT_EQ (drive->paramID, DRIVE);
    EXPECT_EQ (bypass->paramID, BYPASS);
    EXPECT_EQ (type->paramID, TYPE);
    EXPECT_EQ (drive->getName (0), "Amount");
    EXPECT_EQ (bypass->getName (0), "Bypass");
    EXPECT_EQ (type->getName (0), "Type");
    EXPECT_EQ (processor->state.getParameter (DRIVE), drive);
    EXPECT_EQ (processor->state.getParameter (TYPE), type);

    EXPECT_FALSE (drive->popupMenuEnabled);
    EXPECT_TRUE (bypass->popupMenuEnabled);
    EXPECT_TRUE (type->popupMenuEnabled);

    EXPECT_FALSE (processor->isBypassed());
    EXPECT_FLOAT_EQ (drive->getRangedValue(), 0.0f);
    EXPECT_FLOAT_EQ (type->getRangedValue(), 1.0f);
    // The default is 1 in real units but is reported to the host normalised: 1 / 24 on a range of
    // 0 to 24.
    EXPECT_FLOAT_EQ (type->getDefaultValue(), 1.0f / 24);
    EXPECT_EQ (type->getCurrentValueAsText(), "Clean");

    const juce::StringArray labels{ "Clean", "Tube", "Tube 2", "Hard", "Soft", "Sinner", "Sinner2", "TarvoX" };
    EXPECT_EQ (processor->typeNames, labels);
    EXPECT_EQ (type->getChoices(), labels);
    // The range goes on to 24 although there are just eight labels. Shrinking it to fit would
    // change what a stored normalised value means: 3 / 24 is choice 3 only with this end.
    EXPECT_FLOAT_EQ (type->getRange().end, 24.0f);
    EXPECT_FLOAT_EQ (type->getRange().interval, 1.0f);
}

TEST_F (ProcessorShell, BypassesForEveryBypassValueButExactlyZero)
{
    auto* bypass = processor->state.getParameter (BYPASS);
    // Any value that differs from zero bypasses, however small. Negative zero compares equal to
    // zero, so it does not.
    const std::pair<float, bool> cases[] = { { 1.0f, true },  { 0.3f, true }, { 1.0e-7f, true },
                                             { 0.0f, false }, { 0.5f, true }, { -0.0f, false } };
    for (const auto& [value, bypassed] : cases)
    {
        SCOPED_TRACE (value);
        // One processor serves all the cases, so the order, which alternates between on and off,
        // also checks that bypass can be left again.
        bypass->setValue (value);
        EXPECT_EQ (processor->isBypassed(), bypassed);
    }
}

TEST_F (ProcessorShell, AcceptsOnlyMatchingMonoOrStereoBuses)
{
    for (const auto& c : tarvo::test::makeBusLayoutCases())
    {
        SCOPED_TRACE (c.describe());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.accepted);
    }

    // A layout with no buses, or with an input alone, must be turned down without reading a bus
    // that is not there.
    juce::AudioProcessor::BusesLayout noBuses;
    EXPECT_FALSE (processor->checkBusesLayoutSupported (noBuses));
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor->checkBusesLayoutSupported (noOutput));
}

TEST_F (ProcessorShell, HasOneProgramNamedAfterThePreset)
{
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    // The request for another program is ignored, and the current one stays 0.
    processor->setCurrentProgram (5);
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    // Never empty: validators reject a program without a name.
    EXPECT_EQ (processor->getProgramName (0), "Init");
    // The index plays no part: program 3 has the same name as program 0.
    EXPECT_EQ (processor->getProgramName (3), "Init");
    // Renaming by the host has no effect, because the name comes from the preset.
    processor->changeProgramName (0, "Mine");
    EXPECT_EQ (processor->getProgramName (0), "Init");

    // The name is read from the state at each call. An empty preset name falls back to "Init", so
    // clearing it below brings that back.
    processor->state.presetName = "Warm";
    EXPECT_EQ (processor->getProgramName (0), "Warm");
    processor->state.presetName = {};
    EXPECT_EQ (processor->getProgramName (0), "Init");
}

TEST_F (ProcessorShell, NamesChannelsFromOneAndCallsEveryChannelAStereoPair)
{
    // The layout is mono, yet channels 1 and 9 are asked for below: the name is simply the index
    // plus one, with no check against the channel count.
    ASSERT_TRUE (processor->setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    EXPECT_EQ (processor->getInputChannelName (0), "1");
    EXPECT_EQ (processor->getInputChannelName (1), "2");
    EXPECT_EQ (processor->getOutputChannelName (0), "1");
    EXPECT_EQ (processor->getOutputChannelName (9), "10");
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (processor->isInputChannelStereoPair (i));
        EXPECT_TRUE (processor->isOutputChannelStereoPair (i));
    }
}

TEST_F (ProcessorShell, AnswersTheHostsOtherQuestions)
{
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_TRUE (processor->silenceInProducesSilenceOut());
    // With no tail and no latency, a host may stop calling once the input is silent and has no
    // delay to make up for.
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor->getLatencySamples(), 0);
    // The product has a Bypass parameter of its own, but it is not offered to the host as the
    // host's bypass control.
    EXPECT_EQ (processor->getBypassParameter(), nullptr);
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
    // A value from an old preset comes back as it was passed in.
    EXPECT_FLOAT_EQ (processor->LoadingOldParameterValueFromPreset (DRIVE, 0.7f), 0.7f);
}

TEST_F (ProcessorShell, LeavesEveryChannelUntouchedWhileBypassed)
{
    for (const auto& channels : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        SCOPED_TRACE (channels.getDescription().toStdString());
        // The layout is set before prepareToPlay, since JUCE expects buses to change only while
        // the processor is not prepared; releaseResources at the end of the pass allows the next
        // change.
        ASSERT_TRUE (processor->setBusesLayout ({ { channels }, { channels } }));
        processor->prepareToPlay (48000.0, 256);
        // Full drive and type 4, "Hard", so that a processor that ignored the bypass would be
        // likely to alter the samples.
        processor->state.getParameter (DRIVE)->setValue (1.0f);
        processor->state.getParameter (TYPE)->setValue (4.0f / 24);
        processor->state.getParameter (BYPASS)->setValue (1.0f);

        juce::AudioBuffer<float> input (channels.size(), 256);
        // The fixed seed makes the noise the same on every run.
        juce::Random random (3);
        // Spreads nextFloat's 0 to 1 over -2 to 2, beyond full scale, so that clipping would show
        // as well.
        for (int c = 0; c < input.getNumChannels(); ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (c, i, random.nextFloat() * 4.0f - 2.0f);

        // processBlock works in place, so it gets a copy and the input remains as the reference.
        auto output = input;
        juce::MidiBuffer midi;
        processor->processBlock (output, midi);
        // Compares bytes rather than values: even a change of sign on a zero would count as a
        // difference.
        for (int c = 0; c < input.getNumChannels(); ++c)
            EXPECT_EQ (std::memcmp (input.getReadPointer (c), output.getReadPointer (c), sizeof (float) * 256), 0);

        processor->releaseResources();
        // Back to off, so that the stereo pass also starts and prepares without bypass, as the
        // mono one did.
        processor->state.getParameter (BYPASS)->setValue (0.0f);
    }
}
