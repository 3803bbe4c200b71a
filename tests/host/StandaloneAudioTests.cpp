// The built Standalone's audio device at start, on a JACK server of the test's own (jackd, dummy driver)
// and an ALSA configured by the test: a first start on a running server plays its input at once; no
// device at all, a saved device that is gone and a JACK choice saved while the server was down each end
// in a device that plays or a message in the window that says why not.
#include <gtest/gtest.h>

#include "host/JackTestServer.h"
#include "host/StandaloneHome.h"
#include "support/Watchdog.h"
#include "support/XWindowProbe.h"

#include <csignal>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#if defined(TARVO_STANDALONE_EXE)

namespace
{
using tarvo::test::JackdProcess;
using tarvo::test::JackTestServer;
using tarvo::test::JackToneClient;
using tarvo::test::StandaloneHome;
using tarvo::test::Watchdog;

const std::string product = "Morvish Tarvo X:";
// Far beyond what a start needs on an idle machine: only a fault reaches them, however loaded it is.
constexpr auto startLimit = std::chrono::seconds (120);
constexpr auto testLimit = std::chrono::seconds (450);

/** The strip at the top of the window's content that shows the device messages: its colour, the rows it
    lies in (below a title bar drawn by JUCE when no window manager draws one), and how many of its pixels
    (30 rows across a window some hundred pixels wide, less the text and buttons) show it. */
constexpr unsigned int stripColour = 0xfafad2;
constexpr int stripRows = 80, stripPixels = 3000;

int stripPixelsShown (const tarvo::test::ChildProcess& app)
{
    return tarvo::test::countTopPixelsOfColour (app.getPid(), stripColour, stripRows);
}

/** What ALSA offers the Standalone: nothing at all (its configuration an empty file), or only a default
    device that discards what it plays and records silence. */
enum class Alsa
{
    none,
    nullDefault
};

juce::File folderOf (const StandaloneHome& home) { return home.getLogFile().getParentDirectory(); }

std::string alsaVariable (const StandaloneHome& home, Alsa alsa)
{
    const auto config = folderOf (home).getChildFile ("alsa.conf");
    config.replaceWithText (alsa == Alsa::none ? "" : "pcm.!default { type null }\n");
    return "ALSA_CONFIG_PATH=" + config.getFullPathName().toStdString();
}

/** A device saved as the Standalone saves it, with the input playing (as after a first start on JACK). */
void saveDevice (const StandaloneHome& home, const juce::String& type, const juce::String& device)
{
    auto settings = home.openSettings();
    settings->setValue ("shouldMuteInput", false);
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

/** The log from the given length on: what one run of several wrote. */
juce::String logFrom (const StandaloneHome& home, int start)
{
    return home.getLogFile().loadFileAsString().substring (start);
}

/** Quits as a session manager does and expects a clean exit. */
void quit (tarvo::test::ChildProcess& app)
{
    ASSERT_EQ (kill (app.getPid(), SIGTERM), 0);
    ASSERT_TRUE (app.waitForExit (std::chrono::seconds (60)));
    EXPECT_TRUE (WIFEXITED (app.getStatus()) && WEXITSTATUS (app.getStatus()) == 0) << app.getStatus();
}

TEST (StandaloneAudio, FirstStartOnJackPassesAToneWithItsInputOn)
{
    if (! JackdProcess::isInstalled())
        GTEST_SKIP() << "jackd (Debian jackd2) is not installed";
    const Watchdog watchdog ("a first start of the Standalone on JACK", testLimit);
    const StandaloneHome home;
    ASSERT_TRUE (home.isReady());
    const JackTestServer jack (folderOf (home));
    ASSERT_TRUE (jack.isRunning()) << jack.getLog();

    // No settings at all, and ALSA has a default device: JACK is chosen because its server runs.
    const auto app = home.start ({ jack.defaultServerVariable(), alsaVariable (home, Alsa::nullDefault) });
    auto& tone = jack.getClient();
    // Its ports are connected once its client is active: then other clients can connect to them too.
    ASSERT_TRUE (app->waitFor ([&] { return tone.isConnected (product + "out_1", "system:playback_1"); }, startLimit))
        << home.getLogFile().loadFileAsString() << "\njackd:\n"
        << jack.getLog();
    ASSERT_TRUE (tone.connect (tone.toneName(), product + "in_1"));
    ASSERT_TRUE (tone.connect (product + "out_1", tone.listenName()));

    // Clean at Amount 0 passes the sine at about its own level (RMS 0.35); a muted input passes silence.
    EXPECT_TRUE (
        app->waitFor ([&] { return tone.getLoudestListenedRms() > 0.5f * JackToneClient::amplitude; }, startLimit))
        << "heard RMS " << tone.getLoudestListenedRms() << "\nlog:\n"
        << home.getLogFile().loadFileAsString();
    EXPECT_FALSE (home.getLogFile().loadFileAsString().contains ("Input muted"));
    // No strip over the window: its pixels, once the window can be read, show none of its colour.
    EXPECT_TRUE (app->waitFor ([&] { return stripPixelsShown (*app) >= 0; }, startLimit));
    EXPECT_EQ (stripPixelsShown (*app), 0) << home.getLogFile().loadFileAsString();

    quit (*app);
    const auto saved = home.openSettings();
    const auto setup = saved->getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");
    EXPECT_FALSE (saved->getBoolValue ("shouldMuteInput", true));
}

/** A start with a saved device (or none), a JACK server running or not, and ALSA's devices: the message
    the window shows, and whether the Standalone plays on the test's JACK server. */
struct DeviceCase
{
    const char* name;
    const char* savedType;
    const char* savedDevice;
    bool jackRuns;
    Alsa alsa;
    const char* message;
    bool playsOnJack;
};

void PrintTo (const DeviceCase& c, std::ostream* out) { *out << c.name; }

const DeviceCase deviceCases[] = {
    { "NothingToOpen", nullptr, nullptr, false, Alsa::none,
      "No audio device could be opened. Start a JACK server or connect a sound card, then choose it under Settings.",
      false },
    { "SavedJackGoneAndNothingElse", "JACK", "system", false, Alsa::none,
      "No audio device could be opened (the saved one is \"system\" (JACK)). Start a JACK server or connect a sound "
      "card, then choose it under Settings.",
      false },
    { "SavedAlsaGoneWhileJackRuns", "ALSA", "hw:CARD=Gone,DEV=0", true, Alsa::nullDefault,
      "The saved audio device \"hw:CARD=Gone,DEV=0\" (ALSA) is not available: playing through \"system\" (JACK) "
      "instead.",
      true },
    { "SavedJackGoneWithoutServer", "JACK", "system", false, Alsa::nullDefault,
      "The saved audio device \"system\" (JACK) is not available: playing through \"Default ALSA Output\" (ALSA) "
      "instead. Input muted against feedback.",
      false },
};

class StandaloneDeviceChoice : public ::testing::TestWithParam<DeviceCase>
{
};

TEST_P (StandaloneDeviceChoice, PlaysOrSaysWhy)
{
    const auto& c = GetParam();
    if (c.jackRuns && ! JackdProcess::isInstalled())
        GTEST_SKIP() << "jackd (Debian jackd2) is not installed";
    const Watchdog watchdog (std::string ("the Standalone's device choice, case ") + c.name, testLimit);
    const StandaloneHome home;
    ASSERT_TRUE (home.isReady());
    if (c.savedType != nullptr)
        saveDevice (home, c.savedType, c.savedDevice);
    std::optional<JackTestServer> jack;
    if (c.jackRuns)
    {
        jack.emplace (folderOf (home));
        ASSERT_TRUE (jack->isRunning()) << jack->getLog();
    }

    const auto server = jack ? jack->defaultServerVariable() : "JACK_DEFAULT_SERVER=" + JackdProcess::uniqueName();
    const auto app = home.start ({ server, alsaVariable (home, c.alsa) });
    // The whole line: a fallback onto ALSA mutes the input again and says so, one onto JACK does not.
    const auto expected = "Morvish Tarvo X: " + juce::String (c.message) + "\n";
    EXPECT_TRUE (app->waitFor (
        [&]
        {
            return home.getLogFile().loadFileAsString().contains (expected) &&
                   (! c.playsOnJack || jack->getClient().isConnected (product + "out_1", "system:playback_1"));
        },
        startLimit))
        << home.getLogFile().loadFileAsString() << "\njackd:\n"
        << (jack ? jack->getLog() : juce::String());
    EXPECT_TRUE (app->waitFor ([&] { return stripPixelsShown (*app) > stripPixels; }, startLimit))
        << "strip pixels " << stripPixelsShown (*app);
    quit (*app);
}

INSTANTIATE_TEST_SUITE_P (Cases, StandaloneDeviceChoice, ::testing::ValuesIn (deviceCases),
                          [] (const auto& tested) { return std::string (tested.param.name); });

TEST (StandaloneAudio, JackChosenWhileItsServerWasDownOpensOnceItRuns)
{
    if (! JackdProcess::isInstalled())
        GTEST_SKIP() << "jackd (Debian jackd2) is not installed";
    const Watchdog watchdog ("the Standalone on JACK chosen while its server was down", testLimit);
    const StandaloneHome home;
    ASSERT_TRUE (home.isReady());
    // What the settings dialog saves when JACK is chosen while no server runs: the type, no device.
    saveDevice (home, "JACK", {});
    const auto noAlsa = alsaVariable (home, Alsa::none);

    // No server yet: the window says why nothing plays, and the Standalone quits still saving JACK.
    {
        const auto app = home.start ({ "JACK_DEFAULT_SERVER=" + JackdProcess::uniqueName(), noAlsa });
        EXPECT_TRUE (app->waitFor (
            [&] { return home.getLogFile().loadFileAsString().contains ("Morvish Tarvo X: No audio device"); },
            startLimit))
            << home.getLogFile().loadFileAsString();
        quit (*app);
    }
    const auto saved = home.openSettings()->getXmlValue ("audioSetup");
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("deviceType"), "JACK");

    // Once a server runs, the next start opens it without a message.
    const JackTestServer jack (folderOf (home));
    ASSERT_TRUE (jack.isRunning()) << jack.getLog();
    const auto logStart = home.getLogFile().loadFileAsString().length();
    const auto app = home.start ({ jack.defaultServerVariable(), noAlsa });
    EXPECT_TRUE (app->waitFor ([&] { return jack.getClient().isConnected (product + "out_1", "system:playback_1"); },
                               startLimit))
        << logFrom (home, logStart);
    EXPECT_FALSE (logFrom (home, logStart).contains ("Morvish Tarvo X:")) << logFrom (home, logStart);
    quit (*app);
}
}   // namespace

#endif
