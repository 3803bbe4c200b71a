#pragma once

// Included only by the guarded copy of JUCE's LV2 wrapper that the build makes (cmake/TarvoJuceGuards.cmake),
// after JUCE's headers.

#include "HostSetupLimits.h"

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
