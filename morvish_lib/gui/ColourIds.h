#pragma once

namespace morvish
{
/** The framework's own colour ids, shared by its widgets and set by its look-and-feel. */
enum ColourIds
{
    accentColourId = 0xD56D,    // text, glow and outlines of the framework widgets
    accent2ColourId = 0xD56E,   // chosen by a widget whose component property "Colour2" is true
    modulationColourId = 0x22   // modulation ring of the knob
};

}   // namespace morvish
