// The built Standalone, started as a desktop would start it, quit by the signals a session manager or a
// terminal sends: it must leave its settings file as closing the window does, with the plug-in's state.
#include <gtest/gtest.h>

#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "state/StateTestSupport.h"
#include "support/XWindowProbe.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#if defined(TARVO_STANDALONE_EXE)

namespace
{
using Clock = std::chrono::steady_clock;

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Morvish Tarvo X";
    options.filenameSuffix = ".settings";
    return options;
}

std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

/** The Standalone as a child process with its own home folder; killed if a test leaves it running. */
class StandaloneProcess
{
public:
    StandaloneProcess (const juce::File& home, const juce::File& logFile)
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            if (text.rfind ("HOME=", 0) != 0 && text.rfind (morvish::PluginState::makerFolderVariable, 0) != 0)
                environment.push_back (text);
        }
        environment.push_back ("HOME=" + home.getFullPathName().toStdString());
        environment.push_back (std::string (morvish::PluginState::makerFolderVariable) + "=" +
                               home.getChildFile ("maker").getFullPathName().toStdString());
        environment.push_back ("JACK_NO_START_SERVER=1");

        std::vector<char*> envp;
        for (auto& text : environment)
            envp.push_back (text.data());
        envp.push_back (nullptr);
        std::string executable = TARVO_STANDALONE_EXE;
        char* argv[] = { executable.data(), nullptr };
        const std::string logPath = logFile.getFullPathName().toStdString();

        pid = fork();
        if (pid == 0)
        {
            const auto log = open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const auto in = open ("/dev/null", O_RDONLY);
            if (log < 0 || in < 0)
                _exit (127);
            dup2 (in, STDIN_FILENO);
            dup2 (log, STDOUT_FILENO);
            dup2 (log, STDERR_FILENO);
            execve (argv[0], argv, envp.data());
            _exit (127);
        }
    }

    ~StandaloneProcess()
    {
        if (pid > 0 && ! reaped)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    pid_t getPid() const { return pid; }

    /** Waits for the condition until the deadline; false when the process has ended or time ran out. */
    template <typename Condition>
    bool waitFor (Condition condition, std::chrono::seconds limit)
    {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline)
        {
            if (condition())
                return true;
            if (hasExited())
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return false;
    }

    bool waitForExit (std::chrono::seconds limit)
    {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline && ! hasExited())
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        return reaped;
    }

    bool hasExited()
    {
        if (! reaped && pid > 0 && waitpid (pid, &status, WNOHANG) == pid)
            reaped = true;
        return reaped;
    }

    int getStatus() const { return status; }

private:
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
};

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
    tarvo::test::TempFolder home ("tarvo-standalone-test");
    ASSERT_TRUE (home.get().isDirectory());
    home.get().getChildFile ("maker").createDirectory();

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

    const auto settingsFile = home.get().getChildFile (".config/Morvish Tarvo X.settings");
    {
        ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
        juce::PropertiesFile settings (settingsFile, settingsOptions());
        settings.setValue ("filterState", seed.toBase64Encoding());
        ASSERT_TRUE (settings.save());
    }

    StandaloneProcess app (home.get(), home.get().getChildFile ("standalone.log"));
    ASSERT_GT (app.getPid(), 0);
    ASSERT_TRUE (
        app.waitFor ([&] { return tarvo::test::hasViewableWindowOfProcess (app.getPid()); }, std::chrono::seconds (60)))
        << "no window; log:\n"
        << home.get().getChildFile ("standalone.log").loadFileAsString();

    ASSERT_EQ (kill (app.getPid(), GetParam().signalNumber), 0);
    ASSERT_TRUE (app.waitForExit (std::chrono::seconds (30))) << "still running after " << GetParam().name;
    ASSERT_TRUE (WIFEXITED (app.getStatus())) << "ended by signal " << WTERMSIG (app.getStatus());
    EXPECT_EQ (WEXITSTATUS (app.getStatus()), 0);

    juce::PropertiesFile settings (settingsFile, settingsOptions());
    juce::MemoryBlock saved;
    ASSERT_TRUE (saved.fromBase64Encoding (settings.getValue ("filterState")));
    const auto savedXml = stateXml (saved);
    ASSERT_NE (savedXml, nullptr) << settingsFile.loadFileAsString();
    EXPECT_FALSE (savedXml->hasAttribute ("SeedOnly")) << "the state was not written on quit";
    for (const auto& id : { DRIVE, TYPE, BYPASS })
        EXPECT_EQ (savedXml->getStringAttribute (id), expectedXml->getStringAttribute (id)) << id;
}

INSTANTIATE_TEST_SUITE_P (Signals, StandaloneQuit,
                          testing::Values (QuitCase{ SIGTERM, "SIGTERM" }, QuitCase{ SIGINT, "SIGINT" }),
                          [] (const testing::TestParamInfo<QuitCase>& test) { return std::string (test.param.name); });
}   // namespace

#endif
