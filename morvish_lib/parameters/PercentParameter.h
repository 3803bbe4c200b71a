#pragma once

#include "parameters/ExoAudioParameter.h"

namespace morvish
{
/** Shows the normalised value as a percentage with one decimal: 0.5 is "50.0%". */
class PercentParameter : public ExoAudioParameter
{
public:
    using ExoAudioParameter::ExoAudioParameter;

    juce::String getText (float value, int maximumStringLength) const override;
    /** Reads percent: "50", "50%" and "50.0%" all give 0.5. */
    float getValueForText (const juce::String& text) const override;
};

}   // namespace morvish
