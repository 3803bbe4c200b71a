/*
 * Converts between the normalised value and percent text, without using the real-unit range.
 */
#include "parameters/PercentParameter.h"

namespace morvish
{
juce::String PercentParameter::getText (float normalisedValue, int) const
{
    return juce::String (normalisedValue * 100.0f, 1) + "%";
}

float PercentParameter::getValueForText (const juce::String& text) const
{
    float percent = 0.0f;
    if (! parseLeadingNumber (text, percent))
        return 0.0f;

    // Clamped, so "150" gives 1.0 rather than 1.5.
    return juce::jlimit (0.0f, 1.0f, percent / 100.0f);
}

}   // namespace morvish
