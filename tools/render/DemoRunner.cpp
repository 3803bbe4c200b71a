/*
 * Builds the demo folder in one pass: the synthesised signal is written as dry.wav and read back,
 * then each Type in turn renders that buffer, measures a test tone and probes its transfer curves.
 * The figures gather in one Results object, which renderType() fills and writePlots() and
 * printTable() only read, so the plots and the table come last. The first failure ends the run,
 * and nothing here deletes what was already written. The stop flag is polled through stepDone
 * after each step and is also handed to OutputFile::commit.
 */
#include "DemoRunner.h"

#include "DemoSignal.h"
#include "InputFile.h"
#include "LevelMeter.h"
#include "OutputFile.h"
#include "PlotRenderer.h"
#include "ProcessorHost.h"
#include "ProgressBar.h"
#include "SaturationType.h"
#include "SpectrumAnalyser.h"
#include "TransferCurveProbe.h"

#include <cmath>
#include <iostream>

namespace
{
// The tone settles for a quarter of a second (envelope, ramps and filters) before it is analysed.
constexpr double toneSettleSeconds = 0.25;
constexpr float toneLevel = 0.5f;   // any level gives the same shape: the processor follows the envelope
// Each Type gets one curve per entry. The array also sets the number of progress steps and the
// order of the legend, so a change here carries through to all three.
const float curveAmounts[] = { 0.0f, 0.5f, 1.0f };
const char* const curvesFileName = "transfer-curves.png";
const char* const spectraFileName = "harmonic-spectra.png";

// Amount 0..1 is shown with its drive on a linear 0 to 12 dB scale: 0.5 gives "0.50 (+6.0 dB)".
juce::String amountText (float amount)
{
    return juce::String (amount, 2) + " (+" + juce::String (amount * 12.0f, 1) + " dB)";
}

juce::Result writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, int bitDepth,
                       const std::atomic<bool>& stop)
{
    OutputFile out (file, "wav", DemoRunner::sampleRate, buffer.getNumChannels(), bitDepth);
    if (const auto opened = out.open(); opened.failed())
        return opened;
    if (! out.write (buffer, buffer.getNumSamples()))
        return juce::Result::fail (file.getFullPathName() + ": writing failed (disk full or not writable?)");
    return out.commit (stop);
}

// Resizes buffer to the file's own channel count and length. A short read counts as a failure even
// when the reader left no message, so the renders never start from a partly filled buffer.
juce::Result readBack (const juce::File& file, juce::AudioBuffer<float>& buffer)
{
    InputFile input (file);
    if (const auto opened = input.open(); opened.failed())
        return opened;
    const auto length = (int) input.getLengthInSamples();
    buffer.setSize (input.getNumChannels(), length);
    juce::Result failure{ juce::Result::ok() };
    if (input.read (buffer, length, failure) != length)
        return failure.failed() ? failure : juce::Result::fail (file.getFullPathName() + ": cannot be read back");
    return juce::Result::ok();
}

// The buffer is taken by value, so the caller's dry signal or tone stays unchanged for the next
// Type. A new host for each call keeps filter and envelope state from carrying over between
// renders.
juce::AudioBuffer<float> process (juce::AudioBuffer<float> audio, const ProcessorHost::Settings& settings)
{
    ProcessorHost host (settings);
    jassert (host.getStatus().wasOk());   // mono and stereo are the processor's own layouts
    host.process (audio, audio.getNumSamples());
    return audio;
}

void printTable (const std::vector<DemoRunner::Row>& rows)
{
    const auto column = [] (const juce::String& text, int width) { return text.paddedLeft (' ', width); };
    std::cout << "type     " << column ("peak dBFS", 11) << column ("RMS dBFS", 11) << column ("crest dB", 10)
              << column ("THD 1 kHz", 12) << "   file\n";

    // Zero has no logarithm, so silence prints as "-inf"; a linear 0.5 prints as "-6.0".
    const auto db = [] (double linear)
    { return linear > 0.0 ? juce::String (20.0 * std::log10 (linear), 1) : juce::String ("-inf"); };
    // The widths repeat those of the header (9 for the name, then 11, 11, 10 and 12) and must
    // change together with them. THD below 10 % gets three decimals, larger values one.
    for (const auto& row : rows)
        std::cout << row.name.paddedRight (' ', 9) << column (db (row.levels.getPeak()), 11)
                  << column (db (row.levels.getRms()), 11)
                  << column (juce::String (row.levels.getCrestFactorDb(), 1), 10)
                  << column (juce::String (row.thdPercent, row.thdPercent < 10.0 ? 3 : 1) + " %", 12) << "   "
                  << row.file << (row.clipped ? "  (clipped in the file)" : "")
                  << (row.sameAs.isEmpty() ? "" : "  (= " + row.sameAs + ": the same curve and gains, by design)")
                  << "\n";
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
    // Tested before createDirectory(), so that the message says what is in the way.
    if (folder.existsAsFile())
        return juce::Result::fail (folder.getFullPathName() + ": is a file, not a folder");
    if (const auto created = folder.createDirectory(); created.failed())
        return juce::Result::fail (folder.getFullPathName() + ": cannot create the folder (" +
                                   created.getErrorMessage() + ")");

    // Only an absent Amount falls back to the demo's default; an explicit 0 is kept.
    const auto amount = options.amount.value_or (RenderOptions::demoAmount);
    const auto typeNames = ProcessorHost::getTypeNames();

    std::cout << "Demo: " << juce::String (options.demoSeconds, 1) << " s of plucked chords and drums at "
              << juce::String (sampleRate, 0) << " Hz, through every Type at Amount " << amountText (amount)
              << ", into " << folder.getFullPathName() << std::endl;

    ProgressBar progress (std::cerr, ProgressBar::modeFor (options.progress), "Demo");
    // One step for the dry signal, then for each Type one for its file, one for the tone and one
    // per curve. Eight Types with three curves make 1 + 8 * (2 + 3) = 41 steps, which must match
    // the number of stepDone() calls.
    const auto totalSteps = (double) (1 + typeNames.size() * (2 + (int) std::size (curveAmounts)));
    int stepsDone = 0;
    // Counts a finished step and returns false once a stop is requested, so a caller can advance
    // the bar and decide whether to go on in one call.
    const auto stepDone = [&]
    {
        progress.update (++stepsDone / totalSteps);
        return ! stopRequested.load();
    };

    // The renders start from the dry file as written, so that rendering dry.wav gives the same results.
    const auto dryFile = folder.getChildFile ("dry.wav");
    juce::AudioBuffer<float> dry;
    if (const auto written = writeWav (dryFile, DemoSignal::synthesise (sampleRate, options.demoSeconds),
                                       options.bitDepth, stopRequested);
        written.failed())
        return written;
    if (const auto read = readBack (dryFile, dry); read.failed())
        return read;

    // A steady sine for the THD column and the spectra.
    const auto tone = makeTone();
    Results results;
    results.rows.push_back ({ "dry", dryFile.getFileName(), {}, 0.0, false });
    results.rows[0].levels.add (dry, dry.getNumSamples());
    // The tone is analysed unprocessed here, so the dry row shows the floor of the measurement
    // against which the Types' THD can be read.
    results.rows[0].thdPercent =
        analyser.analyse (tone.getReadPointer (0), tone.getNumSamples(), sampleRate, toneHz).thdPercent;
    if (! stepDone())
        return interrupted();

    // Types count from 1 and typeNames from 0, hence type - 1.
    for (int type = 1; type <= typeNames.size(); ++type)
        if (const auto rendered = renderType (type, typeNames[type - 1], amount, dry, tone, folder, results, stepDone);
            rendered.failed())
            return rendered;

    if (const auto plotted = writePlots (folder, amount, results); plotted.failed())
        return plotted;

    // The bar is finished before the table is printed, because stderr and stdout may share a
    // terminal.
    progress.update (1.0);
    progress.finish();

    std::cout << "\n";
    printTable (results.rows);
    std::cout << "\nPlots: " << folder.getChildFile (curvesFileName).getFullPathName() << "\n       "
              << folder.getChildFile (spectraFileName).getFullPathName() << "\nListen to " << dryFile.getFileName()
              << " against the eight renders in " << folder.getFullPathName() << std::endl;

    return juce::Result::ok();
}

juce::Result DemoRunner::interrupted() { return juce::Result::fail ("interrupted"); }

// The settling time comes on top of a full analysis length: 0.25 s at 48 kHz is 12000 samples,
// followed by getSize() more.
juce::AudioBuffer<float> DemoRunner::makeTone() const
{
    const auto toneLength = (int) (toneSettleSeconds * sampleRate) + analyser.getSize();
    juce::AudioBuffer<float> tone (1, toneLength);
    // The phase is computed from i in double precision instead of being summed up, so rounding
    // errors do not build up along the tone.
    for (int i = 0; i < toneLength; ++i)
        tone.setSample (0, i,
                        toneLevel * (float) std::sin (2.0 * juce::MathConstants<double>::pi * toneHz * i / sampleRate));
    return tone;
}

// Appends to results in stages: the spectrum and the row once the file is written and the tone
// measured, the transfer panel once its curves are complete. An early return can leave the vectors
// at different lengths, so run() must not plot after a failure.
juce::Result DemoRunner::renderType (int type, const juce::String& name, float amount,
                                     const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& tone,
                                     const juce::File& folder, Results& results, const std::function<bool()>& stepDone)
{
    ProcessorHost::Settings settings;
    settings.sampleRate = sampleRate;
    // Matches the stereo dry signal; the tone pass below lowers it to 1 for the mono tone.
    settings.numChannels = 2;
    settings.blockSize = options.blockSize;
    settings.amount = amount;
    settings.type = type;

    const auto wet = process (dry, settings);
    Row row{ name, fileNameFor (type, name), {}, 0.0, false };
    row.levels.add (wet, wet.getNumSamples());
    // Describes the file, not the buffer: a peak of 1.2 is marked at 16 or 24 bits but not at 32.
    row.clipped = options.bitDepth < 32 && row.levels.getPeak() > 1.0f;
    if (const auto same = SaturationType::sameSoundAs (type); same > 0)
        row.sameAs = SaturationType::forValue (same).name;
    if (const auto written = writeWav (folder.getChildFile (row.file), wet, options.bitDepth, stopRequested);
        written.failed())
        return written;
    if (! stepDone())
        return interrupted();

    // Only the channel count changes, so the THD and the spectrum belong to the same Amount, Type
    // and block size as the file.
    settings.numChannels = 1;
    const auto wetTone = process (tone, settings);
    auto analysis = analyser.analyse (wetTone.getReadPointer (0), wetTone.getNumSamples(), sampleRate, toneHz);
    // Must be read before analysis is moved into the spectra.
    row.thdPercent = analysis.thdPercent;
    results.spectra.push_back ({ juce::String (type) + "  " + name, std::move (analysis) });
    results.rows.push_back (row);
    if (! stepDone())
        return interrupted();

    // These curves use the fixed curveAmounts, not the Amount of the render, so they look the same
    // whichever Amount the demo runs at.
    PlotRenderer::TransferPanel panel{ juce::String (type) + "  " + name, {} };
    for (auto curveAmount : curveAmounts)
    {
        panel.curves.push_back (TransferCurveProbe::measure (type, curveAmount, options.blockSize));
        if (! stepDone())
            return interrupted();
    }
    results.transfers.push_back (std::move (panel));
    return juce::Result::ok();
}

juce::Result DemoRunner::writePlots (const juce::File& folder, float amount, const Results& results) const
{
    // Built in the order in which renderType() adds the curves to each panel.
    juce::StringArray legend;
    for (auto curveAmount : curveAmounts)
        legend.add ("Amount " + amountText (curveAmount));

    const auto curvesImage = PlotRenderer::drawTransferCurves (
        results.transfers, legend,
        "Measured through the processor with DC steps: across, the input relative to the signal's peak level; "
        "up, the output.");
    if (const auto saved = PlotRenderer::savePng (curvesImage, folder.getChildFile (curvesFileName)); saved.failed())
        return saved;

    const auto spectraImage = PlotRenderer::drawSpectra (
        results.spectra, "Amount " + amountText (amount) + ", " + juce::String (sampleRate / 1000.0, 0) +
                             " kHz; level in dB relative to the fundamental, Blackman-Harris window, " +
                             juce::String (analyser.getSize()) + "-point FFT.");
    return PlotRenderer::savePng (spectraImage, folder.getChildFile (spectraFileName));
}
