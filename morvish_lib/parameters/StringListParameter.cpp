/*
 * Maps a 1-based ranged value to a named choice and back, and fills combo boxes from the same
 * list. Both bind methods fill the box before the base class takes it, so its items already exist
 * by then.
 */
#include "parameters/StringListParameter.h"

namespace morvish
{
StringListParameter::StringListParameter (const juce::String& id, juce::String displayName, float defaultRealValue,
                                          float rangeStart, float rangeEnd, float interval, float skew,
                                          const juce::StringArray& items)
    : ExoAudioParameter (id, std::move (displayName), defaultRealValue, rangeStart, rangeEnd, interval, skew),
      choices (items)
{
}

juce::String StringListParameter::getText (float normalisedValue, int) const
{
    const auto index = juce::roundToInt (toRangedValue (normalisedValue) - 1.0f);
    // Ranged 0 gives index -1 and so empty text, as does a value past the last choice.
    return juce::isPositiveAndBelow (index, choices.size()) ? choices[index] : juce::String();
}

float StringListParameter::getValueForText (const juce::String& text) const
{
    const auto index = choices.indexOf (text.trim(), true);
    // Back to 1-based: the third choice, index 2, is normalised from 3.
    if (index >= 0)
        return normalise ((float) (index + 1));

    // Names are tried first, so a choice called "2" wins over item number 2.
    return ExoAudioParameter::getValueForText (text);
}

void StringListParameter::fill (juce::ComboBox& box) const
{
    // Silent, so a refill does not reach the box's listeners as a user's choice.
    box.clear (juce::dontSendNotification);
    box.addItemList (choices, 1);
    box.setText (getText (getValue(), 0), juce::dontSendNotification);
}

void StringListParameter::bind (juce::ComboBox* box, bool shouldUpdateControls)
{
    fill (*box);
    ExoAudioParameter::bind (box, shouldUpdateControls);
}

void StringListParameter::bindLinked (juce::ComboBox* box)
{
    fill (*box);
    ExoAudioParameter::bindLinked (box);
}

}   // namespace morvish
