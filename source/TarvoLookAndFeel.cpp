#include "TarvoLookAndFeel.h"

TarvoLookAndFeel::TarvoLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::black.brighter (0.2f));
}
