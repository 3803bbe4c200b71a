/*
 * Turns a switch's value into On or Off and back, leaving other text to the base class.
 */
#include "parameters/OnOffParameter.h"

namespace morvish
{
juce::String OnOffParameter::getText (float normalisedValue, int) const
{
    // The test is exact, so even 0.01 reads "On".
    return normalisedValue != 0.0f ? "On" : "Off";
}

float OnOffParameter::getValueForText (const juce::String& text) const
{
    const auto trimmed = text.trim();
    if (trimmed.equalsIgnoreCase ("On"))
        return 1.0f;
    if (trimmed.equalsIgnoreCase ("Off"))
        return 0.0f;

    return ExoAudioParameter::getValueForText (text);
}

}   // namespace morvish
