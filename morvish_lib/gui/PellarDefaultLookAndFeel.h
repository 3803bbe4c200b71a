#pragma once

#include "gui/ColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvish
{
/** The framework's default look: JUCE's dark V4 scheme with the gold accent. */
class PellarDefaultLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PellarDefaultLookAndFeel();
};

} // namespace morvish
