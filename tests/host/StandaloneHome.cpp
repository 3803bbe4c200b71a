/*
 * Lays out a temporary home and starts the Standalone with its environment pointing there, so a
 * test can seed the settings before a start and read them after the quit.
 */
#include "host/StandaloneHome.h"

#if defined(TARVO_STANDALONE_EXE)

namespace tarvo::test
{
StandaloneHome::StandaloneHome()
{
    home.get().getChildFile ("maker").createDirectory();
    getSettingsFile().getParentDirectory().createDirectory();
}

juce::File StandaloneHome::getSettingsFile() const
{
    return home.get().getChildFile (".config/Morvish Tarvo X.settings");
}

std::unique_ptr<juce::PropertiesFile> StandaloneHome::openSettings() const
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Morvish Tarvo X";
    options.filenameSuffix = ".settings";
    // The path given here picks the file; the name and suffix in the options do not.
    return std::make_unique<juce::PropertiesFile> (getSettingsFile(), options);
}

std::unique_ptr<ChildProcess> StandaloneHome::start (std::vector<std::string> overrides) const
{
    overrides.push_back ("HOME=" + home.get().getFullPathName().toStdString());
    overrides.push_back (std::string (morvish::PluginState::makerFolderVariable) + "=" +
                         home.get().getChildFile ("maker").getFullPathName().toStdString());
    overrides.push_back ("JACK_NO_START_SERVER=1");
    // Each start from one home gets the same log file, so a test with two runs must tell their
    // output apart.
    return std::make_unique<ChildProcess> (std::vector<std::string>{ TARVO_STANDALONE_EXE }, overrides, getLogFile());
}
}   // namespace tarvo::test

#endif
