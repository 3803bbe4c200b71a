/*
 * Keeps a one-line strip in step with the audio device and the mute switch. A device change, a
 * mute change, a new note and the placing over a window all end in refresh(), which picks one
 * state in order: no device, the note, the muted input, else hidden. show() applies the text and
 * resized() lays out the buttons visible at that moment. The device manager is held by reference
 * and must outlive the strip; the window may go first.
 */
#include "AudioStatusBanner.h"

#include <iostream>

namespace
{
juce::String currentDevice (juce::AudioDeviceManager& devices)
{
    return devices.getCurrentAudioDevice() == nullptr
               ? juce::String()
               : devices.getCurrentAudioDeviceType() + "/" + devices.getAudioDeviceSetup().outputDeviceName;
}
}   // namespace

AudioStatusBanner::AudioStatusBanner (juce::AudioDeviceManager& d, juce::Value& inputMuted, bool feedback,
                                      std::function<void()> showSettings)
    : devices (d), mutesAgainstFeedback (feedback)
{
    setOpaque (true);
    // Shares the caller's value instead of copying it, so the unmute button switches the real
    // input, and the change comes back through valueChanged().
    muted.referTo (inputMuted);
    muted.addListener (this);
    devices.addChangeListener (this);

    message.setColour (juce::Label::textColourId, juce::Colours::black);
    message.setMinimumHorizontalScale (0.6f);
    unmuteButton.onClick = [this] { muted.setValue (false); };
    settingsButton.onClick = std::move (showSettings);
    dismissButton.onClick = [this] { setDeviceNote ({}); };
    for (auto* c : std::initializer_list<juce::Component*>{ &message, &unmuteButton, &settingsButton, &dismissButton })
        addChildComponent (c);
    message.setVisible (true);
}

AudioStatusBanner::~AudioStatusBanner()
{
    if (window != nullptr)
        window->removeComponentListener (this);
    devices.removeChangeListener (this);
    muted.removeListener (this);
}

void AudioStatusBanner::followTopOf (juce::ResizableWindow& w)
{
    window = &w;
    // ResizableWindow hides this method to warn against children beside its content component; the
    // strip is meant to be one, so the base version is named.
    w.Component::addChildComponent (this);
    w.addComponentListener (this);
    place();
    refresh();
}

void AudioStatusBanner::place()
{
    if (window == nullptr)
        return;
    // The content's bounds are in the window's coordinates: content starting at y = 26 puts the
    // strip at 26 to 56, below a title bar.
    const auto* content = window->getContentComponent();
    const auto area = content != nullptr ? content->getBounds() : window->getLocalBounds();
    setBounds (area.withHeight (height));
    toFront (false);
}

void AudioStatusBanner::setDeviceNote (const juce::String& note)
{
    deviceNote = note;
    // Change messages arrive later, so one from opening the fallback itself finds this same device
    // and leaves the note standing.
    noteDevice = currentDevice (devices);
    refresh();
}

void AudioStatusBanner::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A note about a fallback holds only while the device it describes plays.
    if (deviceNote.isNotEmpty() && currentDevice (devices) != noteDevice)
        deviceNote = {};
    refresh();
}

void AudioStatusBanner::refresh()
{
    const bool noDevice = devices.getCurrentAudioDevice() == nullptr;
    settingsButton.setVisible (true);
    dismissButton.setVisible (false);

    // The prefix matches the text AudioDeviceChoice::recover() builds, which can name the saved
    // device; reword both together, or the general text replaces it.
    if (noDevice)
        show (deviceNote.startsWith ("No audio device")
                  ? deviceNote
                  : "No audio device is open. Start a JACK server or connect a sound card, then choose it under "
                    "Settings.",
              false);
    else if (deviceNote.isNotEmpty())
    {
        // A fallback device may be speakers and a microphone: the way out of a muted input stays in view.
        const bool inputMuted = mutesAgainstFeedback && (bool) muted.getValue();
        show (inputMuted ? deviceNote + " Input muted against feedback." : deviceNote, inputMuted);
        dismissButton.setVisible (true);
    }
    else if (mutesAgainstFeedback && (bool) muted.getValue())
        show ("Input muted, so that speakers and a microphone cannot feed back. With headphones or JACK:", true);
    else
    {
        message.setText ({}, juce::dontSendNotification);
        // Forgotten while hidden, so the same text is logged again when it comes back.
        loggedText = {};
        setVisible (false);
    }
    // Called directly because showing or hiding a button does not change the strip's bounds.
    resized();
}

void AudioStatusBanner::show (const juce::String& text, bool offerUnmute)
{
    if (window != nullptr && text != loggedText)
        std::cerr << "Morvish Tarvo X: " << text << std::endl;
    if (window != nullptr)
        loggedText = text;
    message.setText (text, juce::dontSendNotification);
    unmuteButton.setVisible (offerUnmute);
    setVisible (true);
    toFront (false);
}

void AudioStatusBanner::paint (juce::Graphics& g)
{
    auto r = getLocalBounds();
    g.setColour (juce::Colours::darkgoldenrod);
    g.fillRect (r.removeFromBottom (1));
    g.setColour (juce::Colours::lightgoldenrodyellow);
    g.fillRect (r);
}

void AudioStatusBanner::resized()
{
    auto r = getLocalBounds().reduced (4);
    // The first visible button takes the right edge and the message gets what is left; at height
    // 30 the row is 22 high.
    for (auto* button : { &dismissButton, &settingsButton, &unmuteButton })
        if (button->isVisible())
            button->setBounds (r.removeFromRight (button->getBestWidthForHeight (r.getHeight()) + 8).reduced (2, 0));
    message.setBounds (r);
}
