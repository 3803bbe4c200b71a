#pragma once

#include "parameters/ExoAudioParameter.h"

namespace morvish
{
/** A choice among named items. The ranged value is 1-based: 1 shows the first choice, 0 shows nothing.
    Bound combo boxes are filled with exactly these choices, item ids from 1. */
class StringListParameter : public ExoAudioParameter
{
public:
    StringListParameter (const juce::String& paramID, juce::String name, float defaultValue, float rangeStart,
                         float rangeEnd, float interval, float skew, const juce::StringArray& choices);

    juce::String getText (float value, int maximumStringLength) const override;
    /** Reads a choice name (any case) or its 1-based number. */
    float getValueForText (const juce::String& text) const override;

    void bind (juce::ComboBox* box, bool updateControls) override;
    void bindLinked (juce::ComboBox* box) override;
    using ExoAudioParameter::bind;

    const juce::StringArray& getChoices() const noexcept { return choices; }

private:
    void fill (juce::ComboBox& box) const;

    juce::StringArray choices;
};

}   // namespace morvish
