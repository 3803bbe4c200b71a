#pragma once

#include "RenderOptions.h"

#include <optional>

/** Reads the renderer's command line into RenderOptions. Every failure is one line naming the
    argument at fault, so that it can be printed as it is. */
class CommandLine
{
public:
    /** typeNames: the processor's own labels, so that Type names are read from the plug-in. */
    explicit CommandLine (juce::StringArray typeNames);

    juce::Result parse (const juce::StringArray& arguments, RenderOptions& options) const;
    juce::String getUsage() const;

    /** "0.25", or a drive in decibels such as "+6dB" (0 to +12 dB); returns the Amount 0..1. */
    static std::optional<float> parseAmount (const juce::String& text);
    /** A number 1..8 or a label in any case, spaces and dashes optional ("Tube 2", "tube-2"). */
    std::optional<int> parseType (const juce::String& text) const;

private:
    static juce::Result addInput (const juce::String& argument, RenderOptions& options);
    /** Reads the option at arguments[i] and its value (advancing i past a separate value). */
    static juce::Result readOption (const juce::StringArray& arguments, int& i, juce::String& name,
                                    juce::String& value);
    juce::Result apply (const juce::String& name, const juce::String& value, RenderOptions& options,
                        const juce::StringArray& given) const;
    juce::Result applyNumberOrName (const juce::String& name, const juce::String& value, RenderOptions& options) const;
    juce::Result checkCombination (const RenderOptions& options, const juce::StringArray& given) const;
    static juce::Result checkFlacDepth (bool isFlac, int bitDepth);

    juce::StringArray typeNames;
};
