#pragma once

#include "AudioStatusBanner.h"
#include "QuitSignal.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/** The Standalone application: JUCE's plug-in window and settings file, as JUCE's own standalone app
    keeps them ("~/.config/Morvish Tarvo X.settings"), the audio device chosen and explained as
    AudioDeviceChoice and AudioStatusBanner do, and a quit by SIGTERM or SIGINT (a session
    manager, Ctrl-C) that saves the plug-in's state as closing the window does. */
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<AudioStatusBanner> audioStatus;
    std::unique_ptr<QuitSignal> quitSignal;
};
