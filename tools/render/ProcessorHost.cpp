/*
 * A plug-in processor is set up in the constructor, fed in blocks by process() and released in the
 * destructor. The order of the set-up matters: layout, rate and block size, parameters, then
 * prepareToPlay. A refused layout leaves a failed status, and process() then returns without
 * touching the buffer.
 */
#include "ProcessorHost.h"

#include "ParameterIds.h"
#include "SaturationType.h"

ProcessorHost::ProcessorHost (const Settings& s)
    : settings (s), processor (std::make_unique<DistortionAudioProcessor>())
{
    // Any count other than 1 gives a stereo layout here, so the test below must also check the
    // count itself: 6 channels would otherwise be offered as stereo.
    const auto channels = settings.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    if (settings.numChannels < 1 || settings.numChannels > 2 || ! processor->setBusesLayout (layout))
    {
        status =
            juce::Result::fail ("the plug-in does not accept " + juce::String (settings.numChannels) + " channels");
        return;
    }

    processor->setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    processor->setNonRealtime (true);

    // Set before prepareToPlay, as when a DAW restores a project: the render starts on settled gains
    // instead of ramping from the defaults. The values are normalised, as a host sends them.
    auto& state = processor->state;
    auto* drive = state.getParameter (DRIVE);
    auto* type = state.getParameter (TYPE);
    drive->setValue (drive->normalise (settings.amount));
    type->setValue (type->normalise ((float) settings.type));
    state.getParameter (BYPASS)->setValue (settings.bypass ? 1.0f : 0.0f);

    processor->prepareToPlay (settings.sampleRate, settings.blockSize);
    prepared = true;
}

ProcessorHost::~ProcessorHost()
{
    // After a refused layout prepareToPlay never ran, so there is nothing to release.
    if (prepared)
        processor->releaseResources();
}

void ProcessorHost::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    jassert (status.wasOk() && buffer.getNumChannels() == settings.numChannels);
    jassert (numSamples <= buffer.getNumSamples());

    if (! status.wasOk())
        return;

    // With blocks of 512, 1200 samples go through as 512, 512 and 176. blockSize must be positive
    // for the loop to advance.
    for (int start = 0; start < numSamples; start += settings.blockSize)
    {
        const auto length = juce::jmin (settings.blockSize, numSamples - start);
        // This buffer only refers to the caller's channels from start onwards, so the result lands
        // in place without copying.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), settings.numChannels, start, length);

        // JUCE's plug-in wrappers hold this lock around every block.
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->processBlock (block, midi);
        // Events the processor may have added must not enter the next block.
        midi.clear();
    }
}

juce::String ProcessorHost::describeParameters() const
{
    juce::StringArray parts;
    for (const auto& id : { DRIVE, TYPE, BYPASS })
    {
        auto* parameter = processor->state.getParameter (id);
        parts.add (parameter->getName (32) + " " + parameter->getCurrentValueAsText());
    }

    return parts.joinIntoString (", ");
}

juce::StringArray ProcessorHost::getTypeNames() { return SaturationType::names(); }
