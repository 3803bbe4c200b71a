// Cost of DistortionAudioProcessor::processBlock against JUCE's 32x oversampler alone (up + down, same
// filters), measured in the same run. Every round measures every row, in an order that rotates from
// round to round, each row's two sides back to back (which one first alternates), so that clock and load
// changes hit both alike; a row's ratio is the median of its per-round ratios.
//
//   tarvo_benchmark [--rounds N] [--seconds S] [--type T] [--profile T]
//
// The processor runs the AVX2 build of its block loop where the machine has AVX2; TARVO_KERNELS=baseline
// in the environment makes it run the baseline SSE2 build (the first line says which one runs).
//
// "N x real time" is audio duration divided by compute time on one core, as tarvo-render prints it.

#include "KernelPath.h"
#include "MultiSaturation.h"
#include "PluginProcessor.h"
#include "SaturationType.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Defaults for a run without arguments; parse overwrites single fields.
struct Options
{
    int rounds = 31;
    double secondsPerRound = 0.1;   // of audio, per row, side and round
    int onlyType = 0;               // > 0: only this Type's rows at 48 kHz, 512-sample blocks
    int profileType = -1;           // >= 0: only processBlock of this Type (0: the oversampler alone), for a profiler
};

/** Host audio of one second, looped: a sine and a little noise around -12 dBFS, or silence. */
struct Source
{
    // Builds the whole second up front, so that no signal generation falls into the timed loops.
    Source (double sampleRate, int channels, bool silent)
        : numSamples (static_cast<int> (sampleRate)), data (channels, numSamples)
    {
        // A new AudioBuffer holds undefined samples; the silent case returns right after this and
        // relies on the zeros.
        data.clear();

        if (silent)
            return;

        // The fixed seed gives rows of equal rate and layout identical audio. Channel 0 is filled
        // first, so a mono row also hears exactly the left channel of a stereo row at its rate.
        // The 37-sample shift and the continuing noise sequence make the right channel differ.
        std::mt19937 random (1234);
        std::uniform_real_distribution<float> noise (-0.02f, 0.02f);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                data.setSample (ch, i,
                                0.25f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 *
                                                                      (i + 37 * ch) / sampleRate)) +
                                    noise (random));
    }

    // Copies the next block and advances the caller's position. A fresh copy is needed each time
    // because the processing overwrites the buffer in place.
    void fill (juce::AudioBuffer<float>& buffer, int& position) const
    {
        const auto blockSize = buffer.getNumSamples();

        // Blocks are never split at the loop point; the tail is skipped. At 48 kHz with 512
        // samples, 93 blocks reach 47616, and as 48128 would pass the end the next block starts at
        // 0. A block must not be longer than one second.
        if (position + blockSize > numSamples)
            position = 0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, data, ch, position, blockSize);

        position += blockSize;
    }

    // Must stay declared before data: members are initialised in this order, and data is sized
    // from it.
    int numSamples;
    juce::AudioBuffer<float> data;
};

// Takes a copy because it sorts. Needs at least one value; for an even count it returns the upper
// of the two middle ones.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

/** One row of a table: the processor and the oversampler alone on the same audio. */
struct Row
{
    enum class Kind
    {
        signal,
        automation,   // Amount moves every block, so the gain ramps never settle
        silence,      // after ten seconds of silence
        oversampler   // the chain side runs only PolyphaseOversampler, up and down
    };

    // Prepares and warms up both sides, so a finished Row is ready for measureRound. The number of
    // blocks per round is rounded down but at least 2: 0.1 s at 48 kHz is 4800 / 512 = 9 blocks,
    // while 4410 / 4096 would give 1 and is raised to 2.
    Row (const Options& options, double rate, int numChannels, int block, int typeValue, Kind rowKind)
        : sampleRate (rate), channels (numChannels), blockSize (block), type (typeValue), kind (rowKind),
          source (rate, numChannels, rowKind == Kind::silence), buffer (numChannels, block),
          processor (std::make_unique<DistortionAudioProcessor>()), oversampler (2),
          numBlocks (std::max (2, static_cast<int> (options.secondsPerRound * rate / block)))
    {
        processor->getParameters()[0]->setValue (0.5f);                                     // Amount
        // Parameters take normalised values, so Type 6 goes in as 6 / 24 = 0.25.
        processor->getParameters()[2]->setValue (static_cast<float> (typeValue) / 24.0f);   // Type, 0..24
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);

        // The stages come first, because initProcessing sizes the buffers of the stages that exist
        // at that moment.
        MultiSaturation::addOversamplingStages (oversampler);
        oversampler.initProcessing (static_cast<size_t> (block));

        // The times returned here are dropped; only measureRound records any. At 48 kHz with
        // 512-sample blocks, a silence row runs 937 chain blocks and 93 of the oversampler, other
        // rows 4 and 1.
        const auto warmUpBlocks = static_cast<int> ((kind == Kind::silence ? 10.0 : 0.05) * rate / block);
        runChain (warmUpBlocks);
        runOversampler (std::max (1, warmUpBlocks / 10));
    }

    // Returns the seconds spent processing. The clock is read around each block separately, so
    // that copying the input and moving the parameter stay out of the sum.
    double runChain (int blocks)
    {
        Clock::duration total{};

        for (int b = 0; b < blocks; ++b)
        {
            source.fill (buffer, position);

            // Amount climbs from 0.3 to 0.7 in 16 steps, one per block, then drops back to 0.3.
            // The step counter lives in the Row, so the pattern carries on across rounds.
            if (kind == Kind::automation)
                processor->getParameters()[0]->setValue (0.3f + 0.4f * static_cast<float> ((step++ % 16)) / 15.0f);

            const auto start = Clock::now();

            if (kind == Kind::oversampler)
                runPolyphase();
            else
                processor->processBlock (buffer, midi);

            total += Clock::now() - start;
        }

        return std::chrono::duration<double> (total).count();
    }

    // Stands in for processBlock inside runChain's timed section, so it works on the same buffer
    // and also runs with denormals flushed.
    void runPolyphase()
    {
        const juce::ScopedNoDenormals noDenormals;
        auto* left = buffer.getWritePointer (0);
        // In mono this is channel 0 again, so left and right point to the same samples; the
        // channels == 2 argument tells the calls below which case they have.
        auto* right = buffer.getWritePointer (channels - 1);

        // upLeft and upRight have room for one chunk only, so each chunk goes up and straight back
        // down before the next. The last chunk may be shorter.
        for (int start = 0; start < blockSize; start += MultiSaturation::chunkSamples)
        {
            const auto n = std::min (MultiSaturation::chunkSamples, blockSize - start);
            ours.processUp (left + start, right + start, channels == 2, n, upLeft.data(), upRight.data());
            ours.processDown (upLeft.data(), upRight.data(), channels == 2, n, left + start, right + start);
        }

        // Called once per host block, after its last chunk, not once per chunk.
        ours.endBlock();
    }

    // The counterpart of runChain for JUCE's oversampler, timed the same way. It shares buffer and
    // position with runChain, so each side reads on from where the other stopped.
    double runOversampler (int blocks)
    {
        Clock::duration total{};

        for (int b = 0; b < blocks; ++b)
        {
            source.fill (buffer, position);
            const auto start = Clock::now();
            {
                // The inner scope ends before the clock is read, so restoring the floating-point
                // mode is counted too, as it is when processBlock returns.
                const juce::ScopedNoDenormals noDenormals;   // as processBlock runs
                // The block only refers to the buffer's memory; the way down writes the result
                // back over the input.
                juce::dsp::AudioBlock<float> block (buffer);
                oversampler.processSamplesUp (block);
                oversampler.processSamplesDown (block);
            }
            total += Clock::now() - start;
        }

        return std::chrono::duration<double> (total).count();
    }

    // Records one figure per side and their ratio. A frame is one sample of every channel, so
    // stereo times are not divided by two. With 9 blocks of 512, 460.8 microseconds over 4608
    // frames is 100 ns per frame.
    void measureRound (bool chainFirst)
    {
        const auto frames = static_cast<double> (numBlocks) * blockSize;
        double chain, alone;

        if (chainFirst)
        {
            chain = runChain (numBlocks);
            alone = runOversampler (numBlocks);
        }
        else
        {
            alone = runOversampler (numBlocks);
            chain = runChain (numBlocks);
        }

        chainNs.push_back (chain / frames * 1.0e9);
        aloneNs.push_back (alone / frames * 1.0e9);
        ratios.push_back (chain / alone);
    }

    double chainNsPerFrame() const { return median (chainNs); }
    double aloneNsPerFrame() const { return median (aloneNs); }
    // The median of the ratios, not the ratio of the medians, so it can differ slightly from
    // dividing the two printed times.
    double ratio() const { return median (ratios); }
    /** Audio duration / compute time. */
    double timesRealTime (double nsPerFrame) const { return 1.0e9 / (nsPerFrame * sampleRate); }

    double sampleRate;
    int channels, blockSize, type;
    Kind kind;
    Source source;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::unique_ptr<DistortionAudioProcessor> processor;
    juce::dsp::Oversampling<float> oversampler;
    PolyphaseOversampler ours;
    std::vector<float> upLeft = std::vector<float> (MultiSaturation::chunkOversampled),
                       upRight = std::vector<float> (MultiSaturation::chunkOversampled);
    // position is the read point in source for both sides; step counts automation blocks.
    int numBlocks, position = 0, step = 0;
    std::vector<double> chainNs, aloneNs, ratios;
};

// Each round visits every row once, starting one row later than the round before: with three rows
// 0 1 2, then 1 2 0, then 2 0 1. No row is tied to a fixed place in the round.
void measureAll (std::vector<std::unique_ptr<Row>>& rows, int rounds)
{
    const auto n = static_cast<int> (rows.size());

    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < n; ++i)
            rows[static_cast<size_t> ((i + round) % n)]->measureRound ((round + i) % 2 == 0);
}

const char* typeName (int type) { return SaturationType::forValue (type).name; }
const char* layoutName (int channels) { return channels == 1 ? "mono" : "stereo"; }

// Reads name and value in pairs. An unknown name is skipped together with its value, a last name
// without a value is ignored, and a repeated option keeps its last value. At least one round is
// enforced because median cannot take an empty list.
Options parse (int argc, char** argv)
{
    Options options;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--rounds") == 0)
            options.rounds = std::max (1, std::atoi (argv[i + 1]));
        else if (std::strcmp (argv[i], "--seconds") == 0)
            options.secondsPerRound = std::max (0.001, std::atof (argv[i + 1]));
        else if (std::strcmp (argv[i], "--type") == 0)
            options.onlyType = std::atoi (argv[i + 1]);
        else if (std::strcmp (argv[i], "--profile") == 0)
            options.profileType = std::atoi (argv[i + 1]);
    }

    return options;
}

void printHeader (const char* first)
{
    std::printf ("%-22s | %10s %12s | %10s %12s | %6s\n", first, "chain ns/fr", "x real time", "JUCE ns/fr",
                 "x real time", "ratio");
}

// The column widths must match those in printHeader. At 48 kHz, 100 ns per frame prints as 208
// times real time, from 1e9 / (100 * 48000).
void printRow (const std::string& label, const Row& row)
{
    std::printf ("%-22s | %10.1f %12.0f | %10.1f %12.0f | %6.3f\n", label.c_str(), row.chainNsPerFrame(),
                 row.timesRealTime (row.chainNsPerFrame()), row.aloneNsPerFrame(),
                 row.timesRealTime (row.aloneNsPerFrame()), row.ratio());
}
}   // namespace

int main (int argc, char** argv)
{
    // Declared before rows so that it is destroyed after them: the processors need JUCE running
    // until they are gone.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto options = parse (argc, argv);
    using Kind = Row::Kind;
    std::vector<std::unique_ptr<Row>> rows;

    // Returns the row's index, by which the tables find it again after measuring. The Row
    // constructor does its warm-up here, so all of that is over before the first round.
    const auto add = [&] (double rate, int channels, int block, int type, Kind kind)
    {
        rows.push_back (std::make_unique<Row> (options, rate, channels, block, type, kind));
        return rows.size() - 1;
    };

    std::printf ("Kernels: %s\n", KernelPath::avx2ByDefault() ? "AVX2" : "baseline SSE2");
    std::printf ("Morvish Tarvo X: processBlock (Amount 0.5) against JUCE's 32x oversampler alone (up + down)\n"
                 "medians of %d interleaved rounds; ns/fr = nanoseconds per host sample frame; x real time =\n"
                 "audio duration / compute time on one core; ratio = median of the per-round ratios\n\n",
                 options.rounds);

    // Type 0 picks the oversampler kind, which never calls processBlock; the processor is still
    // built, with its Type raised to 1.
    if (options.profileType >= 0)
    {
        // For a profiler: one side alone, 48 kHz stereo, 512-sample blocks, --seconds of audio.
        Row row (options, 48000.0, 2, 512, std::max (1, options.profileType),
                 options.profileType == 0 ? Kind::oversampler : Kind::signal);
        // One continuous run without rounds or medians; JUCE's oversampler runs only during the
        // Row's warm-up.
        const auto blocks = static_cast<int> (options.secondsPerRound * 48000.0 / 512);
        std::printf ("%.1f ns/frame\n", row.runChain (blocks) / (blocks * 512.0) * 1.0e9);
        return 0;
    }

    if (options.onlyType > 0)
    {
        const auto mono = add (48000.0, 1, 512, options.onlyType, Kind::signal);
        const auto alone = add (48000.0, 2, 512, options.onlyType, Kind::oversampler);
        const auto stereo = add (48000.0, 2, 512, options.onlyType, Kind::signal);
        measureAll (rows, options.rounds);
        printHeader ("48 kHz, 512");
        printRow (std::string (typeName (options.onlyType)) + " mono", *rows[mono]);
        printRow (std::string (typeName (options.onlyType)) + " stereo", *rows[stereo]);
        printRow ("oversampler alone, st.", *rows[alone]);
        return 0;
    }

    // Indices into rows, one list per table. All tables are measured together and printed
    // afterwards, so their rows share the same rounds.
    std::vector<size_t> general, byType, silences;

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto channels : { 1, 2 })
            for (const auto block : { 64, 512, 4096 })
                general.push_back (add (rate, channels, block, 1, Kind::signal));

    for (int type = 1; type <= SaturationType::count; ++type)
        for (const auto channels : { 1, 2 })
            byType.push_back (add (48000.0, channels, 512, type, Kind::signal));

    const auto automationStereo = add (48000.0, 2, 512, 1, Kind::automation);
    const auto automationMono = add (48000.0, 1, 512, 1, Kind::automation);
    // The Type of 1 has no effect on the chain side here, since this kind runs only the up and
    // down filters.
    const auto oursStereo = add (48000.0, 2, 512, 1, Kind::oversampler);
    const auto oursMono = add (48000.0, 1, 512, 1, Kind::oversampler);

    for (int type = 1; type <= SaturationType::count; ++type)
        silences.push_back (add (48000.0, 2, 512, type, Kind::silence));

    measureAll (rows, options.rounds);

    printHeader ("Clean: rate layout block");

    for (const auto i : general)
    {
        const auto& r = *rows[i];
        printRow (std::to_string (static_cast<int> (r.sampleRate)) + " " + layoutName (r.channels) + " " +
                      std::to_string (r.blockSize),
                  r);
    }

    std::printf ("\n");
    printHeader ("48 kHz, 512: Type");

    for (const auto i : byType)
        printRow (std::string (typeName (rows[i]->type)) + " " + layoutName (rows[i]->channels), *rows[i]);

    std::printf ("\n");
    printHeader ("48 kHz, 512");
    printRow ("Clean stereo, moving", *rows[automationStereo]);
    printRow ("Clean mono, moving", *rows[automationMono]);

    for (const auto i : silences)
        printRow (std::string (typeName (rows[i]->type)) + " stereo, silence", *rows[i]);

    printRow ("oversampler alone, st.", *rows[oursStereo]);
    printRow ("oversampler alone, mono", *rows[oursMono]);

    // Finds the median chain time of a Type and layout. byType was filled by loops over every Type
    // and both layouts, so the 1.0 at the end is only a fallback for the compiler's sake of a
    // return value.
    const auto chainOf = [&] (int type, int channels)
    {
        for (const auto i : byType)
            if (rows[i]->type == type && rows[i]->channels == channels)
                return rows[i]->chainNsPerFrame();
        return 1.0;
    };

    std::printf ("\nMono / stereo:");

    // Both times are per host frame: 0.500 means mono costs half of stereo, 1.000 that it saves
    // nothing.
    for (int type = 1; type <= SaturationType::count; ++type)
        std::printf (" %s %.3f", typeName (type), chainOf (type, 1) / chainOf (type, 2));

    std::printf ("\n");
    return 0;
}
