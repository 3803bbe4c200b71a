#pragma once

#include "parameters/ExoAudioParameter.h"

namespace morvish
{
/** A switch: "On" whenever the normalised value is not 0. */
class OnOffParameter : public ExoAudioParameter
{
public:
    using ExoAudioParameter::ExoAudioParameter;

    juce::String getText (float value, int maximumStringLength) const override;
    /** Reads "On", "Off" (any case) or a number in real units. */
    float getValueForText (const juce::String& text) const override;
};

}   // namespace morvish
