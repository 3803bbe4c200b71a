/*
 * Remembers the saved audio setup at construction and later compares it with the device that is
 * really open. The constructor has to run before the device manager reads the same settings,
 * because on a first start it may put a JACK setup there. recover() comes after the manager has
 * tried to open something: it leaves a matching device alone, or goes through openDefaultOf() for
 * JACK and then ALSA, and words the outcome.
 */
#include "AudioDeviceChoice.h"

namespace
{
const juce::String jack ("JACK"), alsa ("ALSA");

juce::String describe (const juce::String& type, const juce::String& device)
{
    return "\"" + device + "\" (" + type + ")";
}
}   // namespace

AudioDeviceChoice::AudioDeviceChoice (juce::PropertySet& settings)
{
    // Only the key's presence counts: a value that does not parse as XML is still no first start
    // and is not overwritten.
    const bool firstStart = ! settings.containsKey ("audioSetup");
    if (const auto saved = settings.getXmlValue ("audioSetup"))
    {
        savedType = saved->getStringAttribute ("deviceType");
        // With neither attribute present savedOutput stays empty, which savedDeviceIsOpen() reads
        // as no saved device.
        savedOutput =
            saved->getStringAttribute ("audioOutputDeviceName", saved->getStringAttribute ("audioDeviceName"));
    }

    if (firstStart && isJackServerRunning())
    {
        // No device name is written, and savedType and savedOutput stay empty on this path, so
        // recover() accepts any open device.
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", jack);
        settings.setValue ("audioSetup", &setup);
        settings.setValue ("shouldMuteInput", false);
    }
}

bool AudioDeviceChoice::isJackServerRunning()
{
    // libjack lists the server's clients as devices; none at all means no server to connect to.
    const std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (type == nullptr)
        return false;
    type->scanForDevices();
    return ! type->getDeviceNames (false).isEmpty();
}

juce::String AudioDeviceChoice::recover (juce::AudioDeviceManager& devices) const
{
    if (savedDeviceIsOpen (devices))
        return {};

    // JUCE's own fallback is the saved type's default device, ALSA's even while a JACK server runs.
    const bool jackRuns = isJackServerRunning();
    // Closing clears the current device, so the test below goes on to open JACK; a JACK device
    // already open is kept, even if it is not the saved one.
    if (jackRuns && devices.getCurrentAudioDeviceType() != jack)
        devices.closeAudioDevice();
    if (devices.getCurrentAudioDevice() == nullptr && ! (jackRuns && openDefaultOf (devices, jack)))
        openDefaultOf (devices, alsa);

    const auto* now = devices.getCurrentAudioDevice();
    if (now == nullptr)
        return "No audio device could be opened" +
               (savedOutput.isEmpty() ? juce::String() : " (the saved one is " + describeSaved() + ")") +
               ". Start a JACK server or connect a sound card, then choose it under Settings.";
    if (savedOutput.isEmpty())
        return {};
    return "The saved audio device " + describeSaved() + " is not available: playing through " +
           describe (devices.getCurrentAudioDeviceType(), devices.getAudioDeviceSetup().outputDeviceName) + " instead.";
}

bool AudioDeviceChoice::savedDeviceIsOpen (const juce::AudioDeviceManager& devices) const
{
    const auto* device = devices.getCurrentAudioDevice();
    if (device == nullptr)
        return false;
    // Without a saved device (a first start, or a type chosen while its server was down) any open one
    // will do.
    if (savedOutput.isEmpty())
        return true;
    return devices.getCurrentAudioDeviceType() == savedType &&
           devices.getAudioDeviceSetup().outputDeviceName == savedOutput;
}

bool AudioDeviceChoice::openDefaultOf (juce::AudioDeviceManager& devices, const juce::String& typeName)
{
    for (auto* type : devices.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != typeName)
            continue;
        type->scanForDevices();
        const auto outputs = type->getDeviceNames (false), inputs = type->getDeviceNames (true);
        if (outputs.isEmpty())
            return false;

        devices.setCurrentAudioDeviceType (typeName, true);
        if (devices.getCurrentAudioDevice() != nullptr)
            return true;

        // Reached when typeName was already the current type, for which the call above does
        // nothing, or when its remembered setup opened nothing.
        auto setup = devices.getAudioDeviceSetup();
        // An index of -1 becomes 0, the first name; outputs is known to be non-empty here.
        setup.outputDeviceName = outputs[juce::jmax (0, type->getDefaultDeviceIndex (false))];
        setup.inputDeviceName =
            inputs.isEmpty() ? juce::String() : inputs[juce::jmax (0, type->getDefaultDeviceIndex (true))];
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        devices.setAudioDeviceSetup (setup, true);
        return devices.getCurrentAudioDevice() != nullptr;
    }
    return false;
}

juce::String AudioDeviceChoice::describeSaved() const { return describe (savedType, savedOutput); }
