// What a careless LV2 host announces at instantiation: block lengths and sample rates the plug-in cannot
// honour give no instance (the host reports the plug-in as not loadable) instead of a negative-size memset
// or gigabytes of buffers; usable ones give an instance that runs.

#include "HostSetupLimits.h"
#include "host/Lv2LilvHost.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace
{
struct Setup
{
    const char* what;
    int32_t maxBlockLength;
    double sampleRate;
    bool instantiates;
};

constexpr auto maxBlock = (int32_t) tarvo::HostSetupLimits::maxBlockSize;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

const Setup setups[] = {
    { "minus one", -1, 48000.0, false },
    { "zero", 0, 48000.0, false },
    { "INT_MIN", INT_MIN, 48000.0, false },
    { "INT_MAX", INT_MAX, 48000.0, false },
    { "one beyond the largest", maxBlock + 1, 48000.0, false },
    { "no sample rate", 512, 0.0, false },
    { "sample rate not a number", 512, nan, false },
    { "a host's usual size", 512, 48000.0, true },
    { "the largest", maxBlock, 96000.0, true },
};

class Lv2HostSetup : public ::testing::TestWithParam<Setup>
{
};

TEST_P (Lv2HostSetup, UnusableSizesGiveNoInstanceUsableOnesRun)
{
    const auto& setup = GetParam();
    const tarvo::test::Watchdog watchdog (std::string ("LV2 instantiation with ") + setup.what,
                                          std::chrono::seconds (60));

    tarvo::test::Lv2World world{ juce::File (TARVO_LV2_BUNDLE) };
    const auto* plugin = world.findPlugin (tarvo::test::lv2PluginUri);
    ASSERT_NE (plugin, nullptr);

    tarvo::test::Lv2Instance instance (world, plugin, setup.maxBlockLength, setup.sampleRate);
    ASSERT_EQ (instance.isValid(), setup.instantiates);
    if (setup.instantiates)
    {
        EXPECT_FALSE (instance.run().empty()) << "a fresh instance reports its values in its first block";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Setups, Lv2HostSetup, ::testing::ValuesIn (setups),
    [] (const auto& test)
    {
        auto name = juce::String (test.param.what).replaceCharacters (" -", "__");
        return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789").toStdString();
    });
}   // namespace
