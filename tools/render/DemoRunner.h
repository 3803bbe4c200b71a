#pragma once

#include "LevelMeter.h"
#include "PlotRenderer.h"
#include "RenderOptions.h"
#include "SpectrumAnalyser.h"

#include <atomic>
#include <functional>
#include <vector>

/** The built-in demo: synthesises a dry signal, renders it through all eight Types, writes the dry
    signal and the eight results as WAV files, prints a table per Type and draws the transfer curves and
    harmonic spectra as PNG files, all into one folder. */
class DemoRunner
{
public:
    DemoRunner (const RenderOptions& options, const std::atomic<bool>& stopRequested);

    juce::Result run();

    /** The folder used when none is given: "tarvo-demo" in the working directory. */
    static juce::File defaultFolder();
    /** "1-clean.wav", "3-tube-2.wav", ...: the file of Type number type. */
    static juce::String fileNameFor (int type, const juce::String& typeName);

    static constexpr double sampleRate = 48000.0;
    static constexpr double toneHz = 1000.0;

    /** One line of the table. */
    struct Row
    {
        juce::String name, file;
        LevelMeter levels;
        double thdPercent = 0.0;
        bool clipped = false;   // beyond full scale in an integer file
        juce::String sameAs;    // an earlier Type with the same curve and gains, so the same figures
    };

private:
    struct Results
    {
        std::vector<Row> rows;
        std::vector<PlotRenderer::SpectrumPanel> spectra;
        std::vector<PlotRenderer::TransferPanel> transfers;
    };

    static juce::Result interrupted();
    juce::AudioBuffer<float> makeTone() const;
    /** The render of the dry signal, the tone's spectrum and the transfer curves of one Type. */
    juce::Result renderType (int type, const juce::String& name, float amount, const juce::AudioBuffer<float>& dry,
                             const juce::AudioBuffer<float>& tone, const juce::File& folder, Results& results,
                             const std::function<bool()>& stepDone);
    juce::Result writePlots (const juce::File& folder, float amount, const Results& results) const;

    SpectrumAnalyser analyser;
    const RenderOptions& options;
    const std::atomic<bool>& stopRequested;
};
