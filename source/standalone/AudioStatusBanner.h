#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/** A strip at the top of the Standalone's window that says why nothing may be heard, with the one click
    that helps: no audio device open (Settings...), the saved device gone (Settings..., dismiss), or the
    input muted against a feedback loop (Unmute input). It lies over JUCE's own muted-input strip and
    follows the device manager and the mute switch; each text it shows also goes to stderr. */
class AudioStatusBanner : public juce::Component,
                          private juce::ChangeListener,
                          private juce::ComponentListener,
                          private juce::Value::Listener
{
public:
    static constexpr int height = 30;

    AudioStatusBanner (juce::AudioDeviceManager& devices, juce::Value& inputMuted, bool mutesAgainstFeedback,
                       std::function<void()> showSettings);
    ~AudioStatusBanner() override;

    /** Places the banner over the top of the window's content, there and after every resize. */
    void followTopOf (juce::ResizableWindow& window);

    /** A note about the device choice (a fallback) shown until dismissed or a device change clears it. */
    void setDeviceNote (const juce::String& note);

    juce::String getText() const { return message.getText(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueChanged (juce::Value&) override { refresh(); }
    void componentMovedOrResized (juce::Component&, bool, bool) override { place(); }
    void place();
    void refresh();
    void show (const juce::String& text, bool offerUnmute);

    juce::AudioDeviceManager& devices;
    juce::Component::SafePointer<juce::ResizableWindow> window;
    juce::Value muted;
    const bool mutesAgainstFeedback;
    juce::String deviceNote, noteDevice, loggedText;
    juce::Label message;
    juce::TextButton unmuteButton{ "Unmute input" }, settingsButton{ "Settings..." }, dismissButton{ "OK" };
};
