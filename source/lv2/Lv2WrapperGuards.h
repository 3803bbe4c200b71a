#pragma once

// Included only by the guarded copy of JUCE's LV2 wrapper that the build makes (cmake/TarvoJuceGuards.cmake),
// after JUCE's headers.

namespace tarvo::Lv2WrapperGuards
{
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
