#include "gui/PellarDefaultLookAndFeel.h"

namespace morvish
{
PellarDefaultLookAndFeel::PellarDefaultLookAndFeel()
{
    setColour (accentColourId, juce::Colour (0xFFE5CC84));
    setColour (accent2ColourId, juce::Colour (0xFFE5CC84));
    setColour (modulationColourId, juce::Colour (0xFFE5CC84));
}

} // namespace morvish
