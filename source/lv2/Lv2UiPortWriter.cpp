/*
 * Keeps the host's control ports in step with the parameters from the window's side. The listener
 * callbacks only count gesture starts and ends; update() polls the parameters, compares them with
 * what the host is known to hold and makes the calls into the host. The atomic gesture counters
 * are what the two sides share, so a gesture may be reported on another thread.
 */
#include "lv2/Lv2UiPortWriter.h"

#include <cstring>

namespace tarvo
{
Lv2UiPortWriter::Lv2UiPortWriter (Lv2ControlPorts& portsToWrite, LV2UI_Write_Function writeFunction,
                                  LV2UI_Controller controllerToUse, const LV2_Feature* const* features)
    : ports (portsToWrite), write (writeFunction), controller (controllerToUse), state ((size_t) ports.getNumPorts())
{
    // The feature list ends with a null pointer. Without a touch feature, touch stays null and
    // grabs are only tracked, not sent.
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, LV2_UI__touch) == 0)
            touch = static_cast<const LV2UI_Touch*> ((*feature)->data);

    // What the audio thread took before the window opened is already written over by the first update.
    for (int i = 0; i < ports.getNumPorts(); ++i)
        state[(size_t) i].appliedCount = ports.getApplied (i).count;

    // Registered last, because a callback may arrive at once and needs state in place.
    ports.getProcessor().addListener (this);
}

Lv2UiPortWriter::~Lv2UiPortWriter() { ports.getProcessor().removeListener (this); }

void Lv2UiPortWriter::update()
{
    for (int i = 0; i < ports.getNumPorts(); ++i)
    {
        auto& port = state[(size_t) i];
        auto* parameter = ports.getParameter (i);
        if (parameter == nullptr)
            continue;

        // Taken in before the comparison below: if the host moved the port to 0.4 and the
        // parameter holds 0.4, nothing is written back.
        const auto applied = ports.getApplied (i);
        if (applied.count != port.appliedCount)
        {
            port.appliedCount = applied.count;
            port.hostValue = applied.value;
        }

        const auto index = ports.getPortIndex (i);
        const auto grab = [&] (bool grabbed)
        {
            // Only a change of state is sent, so overlapping gestures reach the host as one grab.
            if (touch != nullptr && touch->touch != nullptr && port.grabbed != grabbed)
                touch->touch (touch->handle, index, grabbed);
            port.grabbed = grabbed;
        };

        // A gesture that began and ended since the last update still brackets its value.
        const auto starts = port.gestureStarts.exchange (0);
        const auto ends = port.gestureEnds.exchange (0);
        port.openGestures += starts;
        if (starts > 0)
            grab (true);

        const auto value = parameter->getValue();
        // The initial NaN is unequal to everything, which forces the first write.
        if (value != port.hostValue && write != nullptr)
        {
            // Protocol 0 means a single plain float.
            write (controller, index, sizeof (float), 0, &value);
            port.hostValue = value;
        }

        // Ends are subtracted after the write: with one start and one end pending, the host sees
        // grab, value, release.
        port.openGestures -= ends;
        if (port.openGestures <= 0)
        {
            port.openGestures = 0;
            grab (false);
        }
    }
}

void Lv2UiPortWriter::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    if (juce::isPositiveAndBelow (parameterIndex, (int) state.size()))
        ++state[(size_t) parameterIndex].gestureStarts;
}

void Lv2UiPortWriter::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    // The release waits for update(), which first writes the gesture's last value.
    if (juce::isPositiveAndBelow (parameterIndex, (int) state.size()))
        ++state[(size_t) parameterIndex].gestureEnds;
}
}   // namespace tarvo
