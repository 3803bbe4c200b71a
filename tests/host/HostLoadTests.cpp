// The built bundles, loaded the way a DAW loads them, in each format the plug-in ships as.
#include <gtest/gtest.h>

#include "support/HostedPlugin.h"

#include <cstring>

using tarvo::test::HostedPlugin;
using tarvo::test::PluginFormatKind;

namespace
{
class HostLoad : public testing::TestWithParam<PluginFormatKind>
{
protected:
    void SetUp() override
    {
        if (HostedPlugin::getBundle (GetParam()) == juce::File())
            GTEST_SKIP() << "the plug-in is not part of this build";

        plugin = std::make_unique<HostedPlugin> (GetParam());
        ASSERT_TRUE (plugin->isLoaded()) << plugin->getError();
    }

    juce::AudioProcessorParameter& parameter (const char* name) const
    {
        auto* found = plugin->findParameter (name);
        if (found == nullptr)
            throw std::runtime_error (std::string ("no hosted parameter ") + name);

        return *found;
    }

    std::unique_ptr<HostedPlugin> plugin;
};

juce::AudioBuffer<float> makeTestSignal (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (1);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    // Values that a gain stage, a curve or a sloppy copy would change: denormal, zero, full scale, beyond.
    const float specials[] = { 1.0e-39f, 0.0f, -0.0f, 1.0f, -1.0f, 4.0f };
    for (int i = 0; i < (int) std::size (specials); ++i)
        buffer.setSample (channels - 1, i, specials[i]);

    return buffer;
}

bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
}   // namespace

TEST_P (HostLoad, ReportsTheIdentity)
{
    const auto& d = plugin->getDescription();
    EXPECT_EQ (d.name, "Morvish Tarvo X");
    EXPECT_EQ (d.manufacturerName, "Morvish Audio");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    if (GetParam() == PluginFormatKind::vst3)
    {
        // JUCE's LV2 host reads neither a version nor sub-categories.
        EXPECT_EQ (d.version, TARVO_VERSION);   // the project's version (CMakeLists.txt)
        EXPECT_EQ (d.category, "Fx|Distortion");
    }

    EXPECT_EQ ((*plugin)->getName(), "Morvish Tarvo X");
    EXPECT_FALSE ((*plugin)->acceptsMidi());
    EXPECT_FALSE ((*plugin)->producesMidi());
    EXPECT_TRUE ((*plugin)->hasEditor());
}

TEST_P (HostLoad, OffersTheThreeParametersWithTheirDefaultsAndTheFormatsOwnBypass)
{
    struct Expected
    {
        const char* name;
        float defaultValue;
    };
    const Expected expected[] = { { "Amount", 0.0f }, { "Bypass", 0.0f }, { "Type", 1.0f / 24 } };

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        auto* p = plugin->findParameter (e.name);
        ASSERT_NE (p, nullptr);
        EXPECT_NEAR (p->getDefaultValue(), e.defaultValue, 1.0e-6f);
        EXPECT_NEAR (p->getValue(), e.defaultValue, 1.0e-6f);
    }

    // Nothing else but the format's bypass, which is not ours.
    auto* formatBypass = (*plugin)->getBypassParameter();
    ASSERT_NE (formatBypass, nullptr);
    EXPECT_NE (formatBypass, plugin->findParameter ("Bypass"));
    EXPECT_EQ ((*plugin)->getParameters().size(), 4);
}

TEST_P (HostLoad, ReportsNoLatencyAndNoTail)
{
    ASSERT_TRUE (plugin->prepare (juce::AudioChannelSet::stereo()));
    EXPECT_EQ ((*plugin)->getLatencySamples(), 0);
    EXPECT_EQ ((*plugin)->getTailLengthSeconds(), 0.0);
}

TEST_P (HostLoad, PassesStereoAudioBitForBitWhenBypassIsOn)
{
    ASSERT_TRUE (plugin->prepare (juce::AudioChannelSet::stereo()));
    // Full drive and a hard curve: with Bypass on, none of it may touch the audio.
    parameter ("Amount").setValue (1.0f);
    parameter ("Type").setValue (4.0f / 24);
    parameter ("Bypass").setValue (1.0f);
    plugin->processSilence();

    // Several blocks and a short last one.
    const auto input = makeTestSignal (2, 3 * HostedPlugin::defaultBlockSize + 77);
    auto output = input;
    plugin->process (output);
    EXPECT_TRUE (bitIdentical (input, output));
}

TEST_P (HostLoad, RestoresChangedValuesFromItsStateInAFreshInstance)
{
    ASSERT_TRUE (plugin->prepare (juce::AudioChannelSet::stereo()));
    juce::MemoryBlock untouched;
    (*plugin)->getStateInformation (untouched);

    parameter ("Amount").setValue (0.25f);
    parameter ("Type").setValue (5.0f / 24);
    plugin->processSilence();
    juce::MemoryBlock saved;
    (*plugin)->getStateInformation (saved);
    ASSERT_NE (saved, untouched);

    HostedPlugin fresh (GetParam());
    ASSERT_TRUE (fresh.isLoaded()) << fresh.getError();
    ASSERT_TRUE (fresh.prepare (juce::AudioChannelSet::stereo()));
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    fresh.processSilence();

    // The plug-in took the values: what it saves now is what it was given.
    juce::MemoryBlock resaved;
    fresh->getStateInformation (resaved);
    EXPECT_EQ (resaved, saved);

    // JUCE's LV2 wrapper tells the host about parameter changes only, not about a state load, so only the
    // VST3 host shows the restored values.
    if (GetParam() == PluginFormatKind::vst3)
    {
        EXPECT_NEAR (fresh.findParameter ("Amount")->getValue(), 0.25f, 1.0e-6f);
        EXPECT_NEAR (fresh.findParameter ("Type")->getValue(), 5.0f / 24, 1.0e-6f);
        EXPECT_NEAR (fresh.findParameter ("Bypass")->getValue(), 0.0f, 1.0e-6f);
        EXPECT_EQ (fresh.findParameter ("Amount")->getCurrentValueAsText(), "25.0%");
        EXPECT_EQ (fresh.findParameter ("Type")->getCurrentValueAsText(), "Soft");
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostLoad, testing::Values (PluginFormatKind::vst3, PluginFormatKind::lv2),
                          tarvo::test::formatTestName);
