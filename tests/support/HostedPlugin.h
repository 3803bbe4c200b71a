#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <ostream>
#include <string>

namespace tarvo::test
{
enum class PluginFormatKind
{
    vst3,
    lv2
};

const char* getFormatName (PluginFormatKind kind);
void PrintTo (PluginFormatKind kind, std::ostream* os);
/** Names the instances of a test suite parameterised on the format ("VST3", "LV2"). */
std::string formatTestName (const testing::TestParamInfo<PluginFormatKind>& info);

/** One instance of a built plug-in bundle, loaded through JUCE's own hosting code the way a DAW
    loads it. Message thread only, like every host. */
class HostedPlugin
{
public:
    static constexpr double defaultSampleRate = 48000.0;
    static constexpr int defaultBlockSize = 512;

    explicit HostedPlugin (PluginFormatKind kind, double sampleRate = defaultSampleRate,
                           int blockSize = defaultBlockSize);
    ~HostedPlugin();

    /** The bundle the build produced for this format; empty when the build made none. */
    static juce::File getBundle (PluginFormatKind kind);

    bool isLoaded() const noexcept { return instance != nullptr; }
    /** Why loading failed; empty once loaded. */
    const juce::String& getError() const noexcept { return error; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }
    /** How many plug-ins the format found in the bundle; the first is the one loaded. */
    int getNumTypesFound() const noexcept { return numTypesFound; }

    /** Only valid once loaded. */
    juce::AudioPluginInstance& get() const;
    juce::AudioPluginInstance* operator->() const { return &get(); }

    /** The first hosted parameter with this name, or null. The bypass parameter that the format's
        wrapper adds (VST3) or maps from its enable port (LV2) is never returned: it is getBypassParameter(). */
    juce::AudioProcessorParameter* findParameter (const juce::String& name) const;

    /** Gives both main buses this channel set and prepares the plug-in; false when it refuses the layout. */
    bool prepare (const juce::AudioChannelSet& channels);
    /** Runs buffer through the prepared plug-in in place, in blocks of at most the prepared block size. */
    void process (juce::AudioBuffer<float>& buffer);
    /** Runs one short block of silence. LV2 hosts and plug-ins exchange parameter changes only inside a
        block, so do this after setting parameters or restoring state. */
    void processSilence();

private:
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
    int numTypesFound = 0;
    double sampleRate;
    int blockSize;
    bool prepared = false;
};

}   // namespace tarvo::test
