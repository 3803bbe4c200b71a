// The built Standalone's audio device at start: a first start on a running JACK server plays its input at
// once; no device at all, a saved device that is gone and a JACK choice saved while the server was down
// each end in a device that plays or a message that says why not.
#include <gtest/gtest.h>

#include "host/JackToneClient.h"
#include "host/StandaloneHome.h"

#include <csignal>
#include <memory>
#include <unistd.h>

#if defined(TARVO_STANDALONE_EXE)

namespace
{
using tarvo::test::ChildProcess;
using tarvo::test::JackToneClient;
using tarvo::test::StandaloneHome;

const std::string product = "Morvish Tarvo X:";

/** A dummy-driver JACK server of the test's own name, running once a client of the test can join it. */
struct JackServer
{
    explicit JackServer (const StandaloneHome& home)
        : name ("tarvo-audio-" + std::to_string (getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()),
          process ({ "jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", "48000", "-p", "256" }, {},
                   home.getLogFile().getSiblingFile ("jackd.log"))
    {
        process.waitFor (
            [this]
            {
                client = std::make_unique<JackToneClient> (name);
                return client->isOpen();
            },
            std::chrono::seconds (30));
    }

    ~JackServer()
    {
        client = nullptr;
        kill (process.getPid(), SIGTERM);
        process.waitForExit (std::chrono::seconds (30));
    }

    bool isRunning() const { return client != nullptr && client->isOpen(); }

    std::string name;
    ChildProcess process;
    std::unique_ptr<JackToneClient> client;
};

bool haveJack() { return ! ChildProcess::findOnPath ("jackd").empty(); }

/** An ALSA with no devices at all (its configuration an empty file), so that only JACK can play. */
std::string noAlsaDevices (const StandaloneHome& home)
{
    const auto config = home.getLogFile().getSiblingFile ("no-devices.conf");
    config.replaceWithText ({});
    return "ALSA_CONFIG_PATH=" + config.getFullPathName().toStdString();
}

void saveDevice (const StandaloneHome& home, const juce::String& type, const juce::String& device)
{
    auto settings = home.openSettings();
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", type);
    if (device.isNotEmpty())
    {
        setup.setAttribute ("audioOutputDeviceName", device);
        setup.setAttribute ("audioInputDeviceName", device);
    }
    settings->setValue ("audioSetup", &setup);
    ASSERT_TRUE (settings->save());
}

bool logContains (const StandaloneHome& home, const juce::String& text)
{
    return home.getLogFile().loadFileAsString().contains (text);
}

TEST (StandaloneAudio, FirstStartOnJackPassesATone)
{
    if (! haveJack())
        GTEST_SKIP() << "jackd (Debian jackd2) is not installed";
    const StandaloneHome home;
    ASSERT_TRUE (home.isReady());
    const JackServer jack (home);
    ASSERT_TRUE (jack.isRunning()) << home.getLogFile().getSiblingFile ("jackd.log").loadFileAsString();

    // No settings at all, and an ALSA device might be there: JACK is chosen because its server runs.
    const auto app = home.start ({ "JACK_DEFAULT_SERVER=" + jack.name });
    auto& tone = *jack.client;
    // Its ports are connected once its client is active: then other clients can connect to them too.
    ASSERT_TRUE (app->waitFor ([&] { return tone.isConnected (product + "out_1", "system:playback_1"); },
                               std::chrono::seconds (60)))
        << home.getLogFile().loadFileAsString();
    ASSERT_TRUE (tone.connect (tone.toneName(), product + "in_1"));
    ASSERT_TRUE (tone.connect (product + "out_1", tone.listenName()));

    // Clean at Amount 0 passes the sine at about its own level; a muted input passes silence.
    EXPECT_TRUE (app->waitFor ([&] { return tone.getListenedRms() > 0.25f * JackToneClient::amplitude; },
                               std::chrono::seconds (30)))
        << "heard RMS " << tone.getListenedRms() << "\nlog:\n"
        << home.getLogFile().loadFileAsString();
    EXPECT_FALSE (logContains (home, "Input muted"));

    ASSERT_EQ (kill (app->getPid(), SIGTERM), 0);
    ASSERT_TRUE (app->waitForExit (std::chrono::seconds (30)));
    const auto saved = home.openSettings();
    ASSERT_NE (saved->getXmlValue ("audioSetup"), nullptr);
    EXPECT_EQ (saved->getXmlValue ("audioSetup")->getStringAttribute ("deviceType"), "JACK");
    EXPECT_FALSE (saved->getBoolValue ("shouldMuteInput", true));
}

TEST (StandaloneAudio, WithoutAnyDeviceSaysSo)
{
    const StandaloneHome home;
    ASSERT_TRUE (home.isReady());
    const auto app =
        home.start ({ noAlsaDevices (home), "JACK_DEFAULT_SERVER=tarvo-none-" + std::to_string (getpid()) });
    EXPECT_TRUE (app->waitFor ([&] { return logContains (home, "Morvish Tarvo X: No audio device could be opened."); },
                               std::chrono::seconds (60)))
        << home.getLogFile().loadFileAsString();
}

TEST (StandaloneAudio, ASavedDeviceThatIsGoneFallsBackToJackAndSaysSo)
{
    if (! haveJack())
        GTEST_SKIP() << "jackd (Debian jackd2) is not installed";
    const StandaloneHome home;
    ASSERT_TRUE (home.isReady());
    saveDevice (home, "ALSA", "hw:CARD=Gone,DEV=0");
    const JackServer jack (home);
    ASSERT_TRUE (jack.isRunning());

    const auto app = home.start ({ noAlsaDevices (home), "JACK_DEFAULT_SERVER=" + jack.name });
    EXPECT_TRUE (app->waitFor (
        [&]
        {
            return jack.client->hasPort (product + "out_1") &&
                   logContains (home, "The saved audio device \"hw:CARD=Gone,DEV=0\" (ALSA) is not available: "
                                      "playing through \"system\" (JACK) instead.");
        },
        std::chrono::seconds (60)))
        << home.getLogFile().loadFileAsString();
}

TEST (StandaloneAudio, JackChosenWhileItsServerWasDownOpensOnceItRuns)
{
    if (! haveJack())
        GTEST_SKIP() << "jackd (Debian jackd2) is not installed";
    const StandaloneHome home;
    ASSERT_TRUE (home.isReady());
    saveDevice (home, "JACK", {});
    const JackServer jack (home);
    ASSERT_TRUE (jack.isRunning());

    const auto app = home.start ({ noAlsaDevices (home), "JACK_DEFAULT_SERVER=" + jack.name });
    EXPECT_TRUE (app->waitFor ([&] { return jack.client->hasPort (product + "out_1"); }, std::chrono::seconds (60)))
        << home.getLogFile().loadFileAsString();
    EXPECT_FALSE (logContains (home, "No audio device"));
}
}   // namespace

#endif
