// The built Standalone on a JACK server (jackd with its dummy driver, a server name of the test's own):
// chosen in its settings as a user would choose it, it registers its ports, connects them to the
// server's system ports and keeps JACK as its device when quit. The ports are read with jack_lsp, so
// that this executable is not linked with libjack.
#include <gtest/gtest.h>

#include "host/JackdProcess.h"
#include "host/StandaloneHome.h"
#include "support/Watchdog.h"

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#if defined(TARVO_STANDALONE_EXE)

namespace
{
using tarvo::test::JackdProcess;
using tarvo::test::StandaloneHome;

/** jack_lsp -c: each port, followed by the ports it is connected to, indented. It never starts a server
    of its own while the test's is not up yet. */
juce::StringArray listPorts (const std::string& server)
{
    juce::StringArray lines;
    const auto command = "JACK_NO_START_SERVER=1 jack_lsp -c -s '" + server + "' 2>/dev/null";
    if (auto* pipe = popen (command.c_str(), "r"))
    {
        char line[512];
        while (fgets (line, sizeof (line), pipe) != nullptr)
            lines.add (juce::String (line).trimEnd());
        pclose (pipe);
    }
    return lines;
}

bool isConnected (const juce::StringArray& ports, const juce::String& port, const juce::String& other)
{
    for (int i = ports.indexOf (port) + 1; i > 0 && i < ports.size() && ports[i].startsWithChar (' '); ++i)
        if (ports[i].trim() == other)
            return true;
    return false;
}

TEST (StandaloneJack, RegistersAndConnectsItsPortsOnTheServerItsSettingsName)
{
    if (! JackdProcess::isInstalled() || tarvo::test::ChildProcess::findOnPath ("jack_lsp").empty())
        GTEST_SKIP() << "jackd and jack_lsp (Debian jackd2) are not installed";
    const tarvo::test::Watchdog watchdog ("the Standalone on a JACK server", std::chrono::seconds (450));

    const StandaloneHome home;
    ASSERT_TRUE (home.isReady());
    const JackdProcess jack (home.getLogFile().getParentDirectory());
    const auto& server = jack.getName();
    ASSERT_TRUE (jack.isStarted()) << "another test's JACK server ran for longer than the lock's limit";
    ASSERT_TRUE (jack.getProcess().waitFor ([&] { return listPorts (server).contains ("system:playback_1"); },
                                            std::chrono::seconds (120)))
        << jack.getLog();

    {
        auto settings = home.openSettings();
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "JACK");
        setup.setAttribute ("audioOutputDeviceName", "system");
        setup.setAttribute ("audioInputDeviceName", "system");
        settings->setValue ("audioSetup", &setup);
        ASSERT_TRUE (settings->save());
    }

    const auto app = home.start ({ jack.defaultServerVariable() });
    const auto connected = [&]
    {
        const auto ports = listPorts (server);
        return isConnected (ports, "Morvish Tarvo X:out_1", "system:playback_1") &&
               isConnected (ports, "Morvish Tarvo X:out_2", "system:playback_2") &&
               isConnected (ports, "Morvish Tarvo X:in_1", "system:capture_1");
    };
    EXPECT_TRUE (app->waitFor (connected, std::chrono::seconds (120)))
        << listPorts (server).joinIntoString ("\n") << "\nlog:\n"
        << home.getLogFile().loadFileAsString();

    ASSERT_EQ (kill (app->getPid(), SIGTERM), 0);
    ASSERT_TRUE (app->waitForExit (std::chrono::seconds (60)));
    EXPECT_TRUE (WIFEXITED (app->getStatus()) && WEXITSTATUS (app->getStatus()) == 0);
    const auto saved = home.openSettings()->getXmlValue ("audioSetup");
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("deviceType"), "JACK");
}
}   // namespace

#endif
