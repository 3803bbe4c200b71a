#pragma once

#include "gui/Palette.h"

#include <juce_graphics/juce_graphics.h>

/** Colours and geometry shared by the painters. The panel, the well and the knob frames must agree on
    these, because the GUI lays its widgets over the background at fixed places. */
namespace ArtStyle
{
// The framework's accent: the GUI's text, glow and outlines are laid over it.
const juce::Colour gold = morvish::Palette::accent;
const juce::Colour goldLight{ 0xfff7eac2 };
const juce::Colour goldDeep{ 0xff9c7b3c };
const juce::Colour silver{ 0xffc6c9cf };
const juce::Colour captionGrey{ 0xff7d8088 };
// The maker's name, embossed in the title and in the logo.
const juce::Colour brandLight{ 0xffe4e6ea };
const juce::Colour brandShade{ 0xff9a9ea6 };
const juce::Colour panelTop{ 0xff30333a };
const juce::Colour panelBottom{ 0xff1c1d21 };
const juce::Colour barTop{ 0xff17181b };
const juce::Colour barBottom{ 0xff0f1012 };
const juce::Colour recess{ 0xff0a0a0b };

constexpr int panelWidth = 788;
constexpr int panelHeight = 582;

// The knob's 349 x 349 box sits at (219, 74): the well is centred on the box.
constexpr float wellCentreX = 393.5f;
constexpr float wellCentreY = 248.5f;
constexpr float wellRadius = 173.0f;

constexpr int knobSize = 349;
constexpr int knobFrames = 128;

// juce::Slider's default rotary arc, clockwise from 12 o'clock: the frames must follow the slider.
constexpr float arcStart = juce::MathConstants<float>::pi * 1.2f;
constexpr float arcEnd = juce::MathConstants<float>::pi * 2.8f;

const juce::Rectangle<int> typeSlot{ 168, 514, 216, 50 };
const juce::Rectangle<int> bypassSlot{ 432, 508, 136, 60 };
constexpr int bottomBarTop = 486;

constexpr int bypassWidth = 134;
constexpr int bypassHeight = 61;

inline juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
{
    return centre.getPointOnCircumference (radius, angle);
}
}   // namespace ArtStyle
