#pragma once

// Included by the guarded copy of JUCE's LV2 wrapper (cmake/TarvoJuceGuards.cmake) after its LV2 headers.

#include "lv2/Lv2ControlPorts.h"

#include <lv2/ui/ui.h>

#include <atomic>
#include <memory>
#include <vector>

namespace tarvo
{
/** The plug-in's window in an LV2 host tells the host about every value the plug-in set itself: its own
    controls, a restored state, a preset it loaded. JUCE's UI left that to the patch:Set messages of the
    audio thread, which Ardour 7 and jalv ignore for control ports; a UI may write its plug-in's control
    ports, and hosts move their own controls (and record automation) from those writes.

    update() runs on the host's UI thread (the UI's idle call). It writes each parameter whose value differs
    from what the host is known to hold: the value last written, or the one the audio thread last took from
    the port (the host's own change, which is not written back, so a value the host sends late cannot bounce
    between the two). The editor's gestures reach the host as ui:touch grabs around the writes, so a host
    recording automation in touch mode records them. When the window opens, every value is written once. */
class Lv2UiPortWriter : private juce::AudioProcessorListener
{
public:
    Lv2UiPortWriter (Lv2ControlPorts& portsToWrite, LV2UI_Write_Function writeFunction, LV2UI_Controller controller,
                     const LV2_Feature* const* features);
    ~Lv2UiPortWriter() override;

    /** UI thread. */
    void update();

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    struct Port
    {
        float hostValue = std::numeric_limits<float>::quiet_NaN();   // unknown: written at the first update
        uint32_t appliedCount = 0;
        std::atomic<int> gestureStarts{ 0 }, gestureEnds{ 0 };
        int openGestures = 0;
        bool grabbed = false;
    };

    Lv2ControlPorts& ports;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Touch* touch = nullptr;
    std::vector<Port> state;
};
}   // namespace tarvo
