#include "DemoRunner.h"

#include "DemoSignal.h"
#include "InputFile.h"
#include "LevelMeter.h"
#include "OutputFile.h"
#include "PlotRenderer.h"
#include "ProcessorHost.h"
#include "ProgressBar.h"
#include "SpectrumAnalyser.h"
#include "TransferCurveProbe.h"

#include <cmath>
#include <iostream>

namespace
{
// The tone settles for a quarter of a second (envelope, ramps and filters) before it is analysed.
constexpr double toneSettleSeconds = 0.25;
constexpr float toneLevel = 0.5f;   // any level gives the same shape: the processor follows the envelope
const float curveAmounts[] = { 0.0f, 0.5f, 1.0f };

juce::String amountText (float amount)
{
    return juce::String (amount, 2) + " (+" + juce::String (amount * 12.0f, 1) + " dB)";
}

juce::Result writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, int bitDepth)
{
    OutputFile out (file, DemoRunner::sampleRate, buffer.getNumChannels(), bitDepth);
    if (const auto opened = out.open(); opened.failed())
        return opened;
    if (! out.write (buffer, buffer.getNumSamples()))
        return juce::Result::fail (file.getFullPathName() + ": writing failed (disk full or not writable?)");
    return out.commit();
}

struct Row
{
    juce::String name, file;
    LevelMeter levels;
    double thdPercent = 0.0;
    bool clipped = false;   // beyond full scale in an integer file
};

void printTable (const std::vector<Row>& rows)
{
    const auto column = [] (const juce::String& text, int width) { return text.paddedLeft (' ', width); };
    std::cout << "type     " << column ("peak dBFS", 11) << column ("RMS dBFS", 11) << column ("crest dB", 10)
              << column ("THD 1 kHz", 12) << "   file\n";

    const auto db = [] (double linear)
    { return linear > 0.0 ? juce::String (20.0 * std::log10 (linear), 1) : juce::String ("-inf"); };
    for (const auto& row : rows)
        std::cout << row.name.paddedRight (' ', 9) << column (db (row.levels.getPeak()), 11)
                  << column (db (row.levels.getRms()), 11)
                  << column (juce::String (row.levels.getCrestFactorDb(), 1), 10)
                  << column (juce::String (row.thdPercent, row.thdPercent < 10.0 ? 3 : 1) + " %", 12) << "   "
                  << row.file << (row.clipped ? "  (clipped in the file)" : "") << "\n";
}
}   // namespace

DemoRunner::DemoRunner (const RenderOptions& o, const std::atomic<bool>& stop) : options (o), stopRequested (stop) {}

juce::File DemoRunner::defaultFolder() { return juce::File::getCurrentWorkingDirectory().getChildFile ("tarvo-demo"); }

juce::String DemoRunner::fileNameFor (int type, const juce::String& typeName)
{
    return juce::String (type) + "-" + typeName.toLowerCase().replaceCharacter (' ', '-') + ".wav";
}

juce::Result DemoRunner::run()
{
    const auto folder = options.outputFolder == juce::File() ? defaultFolder() : options.outputFolder;
    if (folder.existsAsFile())
        return juce::Result::fail (folder.getFullPathName() + ": is a file, not a folder");
    if (const auto created = folder.createDirectory(); created.failed())
        return juce::Result::fail (folder.getFullPathName() + ": cannot create the folder (" +
                                   created.getErrorMessage() + ")");

    const auto amount = options.amount.value_or (RenderOptions::demoAmount);
    const auto typeNames = ProcessorHost::getTypeNames();
    const auto numTypes = typeNames.size();

    std::cout << "Demo: " << juce::String (options.demoSeconds, 1) << " s of plucked chords and drums at "
              << juce::String (sampleRate, 0) << " Hz, through every Type at Amount " << amountText (amount)
              << ", into " << folder.getFullPathName() << std::endl;

    ProgressBar progress (std::cerr, ProgressBar::modeFor (options.progress), "Demo");
    const auto totalSteps = (double) (1 + numTypes * (2 + (int) std::size (curveAmounts)));
    int stepsDone = 0;
    const auto stepDone = [&]
    {
        progress.update (++stepsDone / totalSteps);
        return ! stopRequested.load();
    };
    const auto interrupted = [] { return juce::Result::fail ("interrupted"); };

    // The renders start from the dry file as written, so that rendering dry.wav gives the same results.
    const auto dryFile = folder.getChildFile ("dry.wav");
    if (const auto written =
            writeWav (dryFile, DemoSignal::synthesise (sampleRate, options.demoSeconds), options.bitDepth);
        written.failed())
        return written;

    InputFile dryInput (dryFile);
    if (dryInput.getStatus().failed())
        return dryInput.getStatus();
    const auto length = (int) dryInput.getLengthInSamples();
    juce::AudioBuffer<float> dry (2, length);
    if (! dryInput.read (dry, 0, length))
        return juce::Result::fail (dryFile.getFullPathName() + ": cannot be read back");

    // A steady sine for the THD column and the spectra.
    SpectrumAnalyser analyser;
    const auto toneLength = (int) (toneSettleSeconds * sampleRate) + analyser.getSize();
    juce::AudioBuffer<float> tone (1, toneLength);
    for (int i = 0; i < toneLength; ++i)
        tone.setSample (0, i,
                        toneLevel * (float) std::sin (2.0 * juce::MathConstants<double>::pi * toneHz * i / sampleRate));

    std::vector<Row> rows (1);
    rows[0].name = "dry";
    rows[0].file = dryFile.getFileName();
    rows[0].levels.add (dry, length);
    rows[0].thdPercent = analyser.analyse (tone.getReadPointer (0), toneLength, sampleRate, toneHz).thdPercent;
    if (! stepDone())
        return interrupted();

    std::vector<PlotRenderer::SpectrumPanel> spectra;
    std::vector<PlotRenderer::TransferPanel> transfers;

    for (int type = 1; type <= numTypes; ++type)
    {
        const auto& name = typeNames[type - 1];
        ProcessorHost::Settings settings;
        settings.sampleRate = sampleRate;
        settings.numChannels = 2;
        settings.blockSize = options.blockSize;
        settings.amount = amount;
        settings.type = type;

        juce::AudioBuffer<float> wet (dry);
        {
            ProcessorHost host (settings);
            if (host.getStatus().failed())
                return host.getStatus();
            host.process (wet, length);
        }

        Row row;
        row.name = name;
        row.file = fileNameFor (type, name);
        row.levels.add (wet, length);
        row.clipped = options.bitDepth < 32 && row.levels.getPeak() > 1.0f;
        if (const auto written = writeWav (folder.getChildFile (row.file), wet, options.bitDepth); written.failed())
            return written;
        if (! stepDone())
            return interrupted();

        settings.numChannels = 1;
        juce::AudioBuffer<float> wetTone (tone);
        {
            ProcessorHost host (settings);
            if (host.getStatus().failed())
                return host.getStatus();
            host.process (wetTone, toneLength);
        }
        auto analysis = analyser.analyse (wetTone.getReadPointer (0), toneLength, sampleRate, toneHz);
        row.thdPercent = analysis.thdPercent;
        spectra.push_back ({ juce::String (type) + "  " + name, std::move (analysis) });
        rows.push_back (row);
        if (! stepDone())
            return interrupted();

        PlotRenderer::TransferPanel panel{ juce::String (type) + "  " + name, {} };
        for (auto curveAmount : curveAmounts)
        {
            panel.curves.push_back (TransferCurveProbe::measure (type, curveAmount, options.blockSize));
            if (! stepDone())
                return interrupted();
        }
        transfers.push_back (std::move (panel));
    }

    juce::StringArray legend;
    for (auto curveAmount : curveAmounts)
        legend.add ("Amount " + amountText (curveAmount));

    const auto curvesFile = folder.getChildFile ("transfer-curves.png");
    const auto spectraFile = folder.getChildFile ("harmonic-spectra.png");
    const auto curvesImage = PlotRenderer::drawTransferCurves (
        transfers, legend,
        "Measured through the processor with DC steps: across, the input relative to the signal's peak level; "
        "up, the output.");
    if (const auto saved = PlotRenderer::savePng (curvesImage, curvesFile); saved.failed())
        return saved;

    const auto spectraImage = PlotRenderer::drawSpectra (
        spectra, "Amount " + amountText (amount) + ", " + juce::String (sampleRate / 1000.0, 0) +
                     " kHz; level in dB relative to the fundamental, Blackman-Harris window, " +
                     juce::String (analyser.getSize()) + "-point FFT.");
    if (const auto saved = PlotRenderer::savePng (spectraImage, spectraFile); saved.failed())
        return saved;

    progress.update (1.0);
    progress.finish();

    std::cout << "\n";
    printTable (rows);
    std::cout << "\nPlots: " << curvesFile.getFullPathName() << "\n       " << spectraFile.getFullPathName()
              << "\nListen to " << dryFile.getFileName() << " against the eight renders in " << folder.getFullPathName()
              << std::endl;

    return juce::Result::ok();
}
