#pragma once

// Included only by the guarded copy of JUCE's LV2 wrapper that the build makes (cmake/TarvoJuceGuards.cmake),
// after JUCE's LV2 headers: the wrapper's one include of the project's code, so it brings everything the
// wrapper's guards call.

#include "HostSetupLimits.h"
#include "lv2/Lv2ControlPorts.h"
#include "lv2/Lv2StateText.h"
#include "lv2/Lv2UiPortWriter.h"

#include <cmath>
#include <cstdint>

namespace tarvo::Lv2WrapperGuards
{
/** The instance, or null when the host's sample rate or block length cannot be honoured or creating the
    instance throws. */
template <typename Create>
LV2_Handle instantiate (double sampleRate, int64_t maxBlockLength, Create&& create) noexcept
{
    if (! HostSetupLimits::isUsable (sampleRate, maxBlockLength))
        return nullptr;

    return HostSetupLimits::withoutExceptions<LV2_Handle> (nullptr, create);
}

/** call()'s status, or an error when it throws (an allocation that failed). */
template <typename Call>
LV2_State_Status refusingExceptions (Call&& call) noexcept
{
    return HostSetupLimits::withoutExceptions<LV2_State_Status> (LV2_STATE_ERR_UNKNOWN, call);
}

/** Brings a parameter value a host sets into 0..1; false for a value that is not a number, which is ignored. */
inline bool limitToNormalised (float& value) noexcept
{
    if (std::isnan (value))
        return false;

    value = juce::jlimit (0.0f, 1.0f, value);
    return true;
}

/** Gives the buffer of one of the control ports to controlPorts, that of any other port to
    connectWrapperPort() (the wrapper's own ports). */
template <typename ConnectWrapperPort>
void connect (Lv2ControlPorts& controlPorts, uint32_t port, void* data, ConnectWrapperPort&& connectWrapperPort)
{
    if (! controlPorts.connect (port, data))
        connectWrapperPort();
}

/** Deletes the processor holding the message-thread lock: no callback of the processor's runs on the message
    thread meanwhile, and the processor cancels the rest. */
struct DeleteUnderMessageThreadLock
{
    void operator() (juce::AudioProcessor* processor) const
    {
        const juce::MessageManagerLock messageThreadLock;
        delete processor;
    }
};
}   // namespace tarvo::Lv2WrapperGuards
