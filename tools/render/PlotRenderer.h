#pragma once

#include "SpectrumAnalyser.h"
#include "TransferCurveProbe.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Draws the demo's plots with juce::Graphics: a grid of eight panels, one per Type. */
class PlotRenderer
{
public:
    struct TransferPanel
    {
        juce::String title;
        std::vector<TransferCurveProbe::Curve> curves;   // one per entry of the legend
    };

    struct SpectrumPanel
    {
        juce::String title;
        SpectrumAnalyser::Analysis analysis;
    };

    static juce::Image drawTransferCurves (const std::vector<TransferPanel>& panels, const juce::StringArray& legend,
                                           const juce::String& subtitle);
    static juce::Image drawSpectra (const std::vector<SpectrumPanel>& panels, const juce::String& subtitle);

    /** Writes a PNG through a temporary file renamed into place. */
    static juce::Result savePng (const juce::Image& image, const juce::File& file);

    static constexpr int width = 1600;
    static constexpr int height = 960;
};
