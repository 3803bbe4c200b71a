#include "StandaloneApp.h"

#include "AudioDeviceChoice.h"

#include "BinaryData.h"

StandaloneApp::StandaloneApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    appProperties.setStorageParameters (options);
}

const juce::String StandaloneApp::getApplicationName() { return juce::CharPointer_UTF8 (JucePlugin_Name); }

const juce::String StandaloneApp::getApplicationVersion() { return JucePlugin_VersionString; }

void StandaloneApp::initialise (const juce::String&)
{
    // Installed first: a signal that arrives while the window is being made is handled by the message loop
    // once it runs, when there is a window whose state can be saved.
    quitSignal = std::make_unique<QuitSignal> ([this] { systemRequestedQuit(); });

    const AudioDeviceChoice deviceChoice (*appProperties.getUserSettings());
    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        appProperties.getUserSettings(), false);

    auto& holder = *mainWindow->pluginHolder;
    audioStatus = std::make_unique<AudioStatusBanner> (holder.deviceManager, holder.getMuteInputValue(),
                                                       holder.getProcessorHasPotentialFeedbackLoop(),
                                                       [this] { mainWindow->pluginHolder->showAudioSettingsDialog(); });
    const auto deviceNote = deviceChoice.recover (holder.deviceManager);
    // A fallback onto ALSA's default (speakers and a microphone, perhaps) mutes the input, whatever the lost
    // device allowed; the strip offers the click that lets it through.
    auto& devices = holder.deviceManager;
    if (deviceNote.isNotEmpty() && devices.getCurrentAudioDevice() != nullptr &&
        devices.getCurrentAudioDeviceType() == "ALSA" && holder.getProcessorHasPotentialFeedbackLoop())
        holder.getMuteInputValue().setValue (true);
    audioStatus->setDeviceNote (deviceNote);
    audioStatus->followTopOf (*mainWindow);
    mainWindow->setVisible (true);

    // The window's own icon (_NET_WM_ICON), for task bars that do not find the desktop entry's.
    if (auto* peer = mainWindow->getPeer())
        peer->setIcon (
            juce::ImageCache::getFromMemory (BinaryData::standalone_icon_png, BinaryData::standalone_icon_pngSize));
}

void StandaloneApp::shutdown()
{
    quitSignal = nullptr;
    audioStatus = nullptr;
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void StandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    // An open dialog (the audio settings) is dismissed first; the quit is retried once it has gone.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100,
                                     []
                                     {
                                         if (auto* app = juce::JUCEApplicationBase::getInstance())
                                             app->systemRequestedQuit();
                                     });
        return;
    }

    quit();
}

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }
