#pragma once

#include <juce_graphics/juce_graphics.h>

namespace morvish
{
/** The colours that more than one part draws with: the framework's widgets and look-and-feel, and the
    product's artwork (source/artwork/ArtStyle.h), which must match the widgets laid over it. */
namespace Palette
{
/** The accent: text, glow, outlines and highlights of the widgets; the gold of the artwork. */
const juce::Colour accent{ 0xffe5cc84 };
/** A disabled control's ring, arc and thumb. */
const juce::Colour disabledGrey{ 0x80808080 };
/** The shade laid over a disabled control. */
const juce::Colour disabledShade{ 0x80000000 };
}   // namespace Palette
}   // namespace morvish
