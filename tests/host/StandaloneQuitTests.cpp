// The built Standalone, started as a desktop would start it, quit by the signals a session manager or a
// terminal sends: it must leave its settings file as closing the window does, with the plug-in's state.
#include <gtest/gtest.h>

#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "host/StandaloneHome.h"
#include "support/XWindowProbe.h"

#include <csignal>
#include <sys/wait.h>

#if defined(TARVO_STANDALONE_EXE)

namespace
{
using tarvo::test::StandaloneHome;

std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

struct QuitCase
{
    int signalNumber;
    const char* name;
};

void PrintTo (const QuitCase& quitCase, std::ostream* out) { *out << quitCase.name; }

class StandaloneQuit : public testing::TestWithParam<QuitCase>
{
};

TEST_P (StandaloneQuit, SavesThePluginStateAsClosingTheWindowDoes)
{
    ASSERT_TRUE (juce::File (TARVO_STANDALONE_EXE).existsAsFile());
    const StandaloneHome home;
    ASSERT_TRUE (home.isReady());

    // A state with values away from the defaults and one attribute the processor does not know: what the
    // Standalone writes back on its way out is its own state, which no longer carries the attribute.
    juce::MemoryBlock seed, expected, defaults;
    {
        DistortionAudioProcessor processor;
        processor.getStateInformation (defaults);
        auto xml = stateXml (defaults);
        ASSERT_NE (xml, nullptr);
        xml->setAttribute (DRIVE, 0.7);
        xml->setAttribute (TYPE, 1.0);
        xml->setAttribute ("SeedOnly", "1");
        juce::AudioProcessor::copyXmlToBinary (*xml, seed);
        processor.setStateInformation (seed.getData(), (int) seed.getSize());
        processor.getStateInformation (expected);
    }
    const auto expectedXml = stateXml (expected);
    ASSERT_NE (expectedXml, nullptr);
    ASSERT_NE (expectedXml->getStringAttribute (DRIVE), stateXml (defaults)->getStringAttribute (DRIVE));
    {
        auto settings = home.openSettings();
        settings->setValue ("filterState", seed.toBase64Encoding());
        ASSERT_TRUE (settings->save());
    }

    const auto app = home.start();
    ASSERT_TRUE (app->waitFor ([&] { return tarvo::test::hasViewableWindowOfProcess (app->getPid()); },
                               std::chrono::seconds (60)))
        << "no window; log:\n"
        << home.getLogFile().loadFileAsString();

    ASSERT_EQ (kill (app->getPid(), GetParam().signalNumber), 0);
    ASSERT_TRUE (app->waitForExit (std::chrono::seconds (30))) << "still running after " << GetParam().name;
    ASSERT_TRUE (WIFEXITED (app->getStatus())) << "ended by signal " << WTERMSIG (app->getStatus());
    EXPECT_EQ (WEXITSTATUS (app->getStatus()), 0);

    juce::MemoryBlock saved;
    ASSERT_TRUE (saved.fromBase64Encoding (home.openSettings()->getValue ("filterState")));
    const auto savedXml = stateXml (saved);
    ASSERT_NE (savedXml, nullptr) << home.getSettingsFile().loadFileAsString();
    EXPECT_FALSE (savedXml->hasAttribute ("SeedOnly")) << "the state was not written on quit";
    for (const auto& id : { DRIVE, TYPE, BYPASS })
        EXPECT_EQ (savedXml->getStringAttribute (id), expectedXml->getStringAttribute (id)) << id;
}

INSTANTIATE_TEST_SUITE_P (Signals, StandaloneQuit,
                          testing::Values (QuitCase{ SIGTERM, "SIGTERM" }, QuitCase{ SIGINT, "SIGINT" }),
                          [] (const testing::TestParamInfo<QuitCase>& test) { return std::string (test.param.name); });
}   // namespace

#endif
