// Cost of DistortionAudioProcessor::processBlock against JUCE's 32x oversampler alone (up + down, same
// settings), measured in the same run and interleaved round by round, so that clock and load changes
// hit both alike. Figures are medians over the rounds.
//
//   tarvo_benchmark [--rounds N] [--seconds S] [--type T]

#include "MultiSaturation.h"
#include "ParameterIds.h"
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
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

struct Options
{
    int rounds = 7;
    double secondsPerRound = 0.25; // of audio, per measured side and round
    int onlyType = 0;              // > 0: only the 48 kHz stereo 512 figure of this type
};

/** Host audio of one second, looped: a sine and a little noise around -12 dBFS, or silence. */
struct Source
{
    Source (double sampleRate, int channels, bool silent)
        : numSamples (static_cast<int> (sampleRate)), data (channels, numSamples)
    {
        data.clear();

        if (silent)
            return;

        std::mt19937 random (1234);
        std::uniform_real_distribution<float> noise (-0.02f, 0.02f);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                data.setSample (ch, i,
                                0.25f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 *
                                                                      (i + 37 * ch) / sampleRate)) +
                                    noise (random));
    }

    void fill (juce::AudioBuffer<float>& buffer, int& position) const
    {
        const auto blockSize = buffer.getNumSamples();

        if (position + blockSize > numSamples)
            position = 0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, data, ch, position, blockSize);

        position += blockSize;
    }

    int numSamples;
    juce::AudioBuffer<float> data;
};

template <typename Process>
double secondsFor (const Source& source, juce::AudioBuffer<float>& buffer, int numBlocks, Process&& process)
{
    int position = 0;
    Clock::duration total{};

    for (int b = 0; b < numBlocks; ++b)
    {
        source.fill (buffer, position);
        const auto start = Clock::now();
        process (buffer);
        total += Clock::now() - start;
    }

    return std::chrono::duration<double> (total).count();
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures
{
    double chainNsPerFrame, oversamplerNsPerFrame;
};

std::unique_ptr<DistortionAudioProcessor> makeProcessor (double sampleRate, int blockSize, float amount, int type)
{
    auto processor = std::make_unique<DistortionAudioProcessor>();
    processor->getParameters()[0]->setValue (amount);                            // Amount, 0..1
    processor->getParameters()[2]->setValue (static_cast<float> (type) / 24.0f); // Type, 0..24
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

Figures measure (const Options& options, double sampleRate, int channels, int blockSize, bool silent, int type,
                 double warmUpSeconds = 0.05)
{
    const Source source (sampleRate, channels, silent);
    auto processor = makeProcessor (sampleRate, blockSize, 0.5f, type);

    juce::dsp::Oversampling<float> oversampler (2);
    MultiSaturation::addOversamplingStages (oversampler);
    oversampler.initProcessing (static_cast<size_t> (MultiSaturation::oversamplerBlockLimit));

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    const auto numBlocks = std::max (1, static_cast<int> (options.secondsPerRound * sampleRate / blockSize));
    const auto warmUpBlocks = std::max (1, static_cast<int> (warmUpSeconds * sampleRate / blockSize));

    const auto runChain = [&] (juce::AudioBuffer<float>& b) { processor->processBlock (b, midi); };
    const auto runOversampler = [&] (juce::AudioBuffer<float>& b)
    {
        const juce::ScopedNoDenormals noDenormals;
        juce::dsp::AudioBlock<float> block (b);
        oversampler.processSamplesUp (block);
        oversampler.processSamplesDown (block);
    };

    secondsFor (source, buffer, warmUpBlocks, runChain);
    secondsFor (source, buffer, warmUpBlocks, runOversampler);

    std::vector<double> chain, alone;
    const auto frames = static_cast<double> (numBlocks) * blockSize;

    for (int round = 0; round < options.rounds; ++round)
    {
        chain.push_back (secondsFor (source, buffer, numBlocks, runChain) / frames * 1.0e9);
        alone.push_back (secondsFor (source, buffer, numBlocks, runOversampler) / frames * 1.0e9);
    }

    return {median (chain), median (alone)};
}

double realTimeFactor (double nsPerFrame, double sampleRate)
{
    return nsPerFrame * 1.0e-9 * sampleRate; // compute time per second of audio
}

const char* typeName (int type) { return SaturationType::forValue (type).name; }

Options parse (int argc, char** argv)
{
    Options options;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--rounds") == 0)
            options.rounds = std::max (1, std::atoi (argv[i + 1]));
        else if (std::strcmp (argv[i], "--seconds") == 0)
            options.secondsPerRound = std::max (0.01, std::atof (argv[i + 1]));
        else if (std::strcmp (argv[i], "--type") == 0)
            options.onlyType = std::atoi (argv[i + 1]);
    }

    return options;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto options = parse (argc, argv);

    std::printf ("Morvish Tarvo X: processBlock (Amount 0.5) against the 32x oversampler alone, medians of %d rounds\n"
                 "ns/frame = nanoseconds per host sample frame; RTF = compute time / audio time on one core\n\n",
                 options.rounds);

    if (options.onlyType > 0)
    {
        const auto f = measure (options, 48000.0, 2, 512, false, options.onlyType);
        std::printf ("%s, 48 kHz stereo 512: chain %.1f ns/frame, oversampler %.1f ns/frame, ratio %.3f\n",
                     typeName (options.onlyType), f.chainNsPerFrame, f.oversamplerNsPerFrame,
                     f.chainNsPerFrame / f.oversamplerNsPerFrame);
        return 0;
    }

    std::printf ("%-8s %-7s %6s | %12s %8s | %12s %8s | %6s\n", "rate", "layout", "block", "chain ns/fr", "RTF",
                 "oversampler", "RTF", "ratio");

    for (const auto sampleRate : {44100.0, 48000.0, 96000.0})
        for (const auto channels : {1, 2})
            for (const auto blockSize : {64, 512, 4096})
            {
                const auto f = measure (options, sampleRate, channels, blockSize, false, 1);
                std::printf ("%-8.0f %-7s %6d | %12.1f %8.4f | %12.1f %8.4f | %6.3f\n", sampleRate,
                             channels == 1 ? "mono" : "stereo", blockSize, f.chainNsPerFrame,
                             realTimeFactor (f.chainNsPerFrame, sampleRate), f.oversamplerNsPerFrame,
                             realTimeFactor (f.oversamplerNsPerFrame, sampleRate),
                             f.chainNsPerFrame / f.oversamplerNsPerFrame);
            }

    std::printf ("\nBy type, 48 kHz, 512-sample blocks\n");
    std::printf ("%-8s | %12s | %12s | %6s | %12s | %12s | %6s\n", "type", "mono ns/fr", "oversampler", "ratio",
                 "stereo ns/fr", "oversampler", "ratio");

    for (int type = 1; type <= SaturationType::count; ++type)
    {
        const auto mono = measure (options, 48000.0, 1, 512, false, type);
        const auto stereo = measure (options, 48000.0, 2, 512, false, type);
        std::printf ("%-8s | %12.1f | %12.1f | %6.3f | %12.1f | %12.1f | %6.3f\n", typeName (type),
                     mono.chainNsPerFrame, mono.oversamplerNsPerFrame,
                     mono.chainNsPerFrame / mono.oversamplerNsPerFrame, stereo.chainNsPerFrame,
                     stereo.oversamplerNsPerFrame, stereo.chainNsPerFrame / stereo.oversamplerNsPerFrame);
    }

    std::printf ("\nSilence against signal, 48 kHz stereo, 512-sample blocks, Clean (silence after 10 s of silence,\n"
                 "when the follower's envelope has decayed far into the denormal range without flush-to-zero)\n");
    const auto signal = measure (options, 48000.0, 2, 512, false, 1);
    const auto silence = measure (options, 48000.0, 2, 512, true, 1, 10.0);
    std::printf ("signal   | %12.1f ns/frame | oversampler %8.1f | ratio %6.3f\n", signal.chainNsPerFrame,
                 signal.oversamplerNsPerFrame, signal.chainNsPerFrame / signal.oversamplerNsPerFrame);
    std::printf ("silence  | %12.1f ns/frame | oversampler %8.1f | ratio %6.3f | silence / signal %5.2f\n",
                 silence.chainNsPerFrame, silence.oversamplerNsPerFrame,
                 silence.chainNsPerFrame / silence.oversamplerNsPerFrame,
                 silence.chainNsPerFrame / signal.chainNsPerFrame);
    return 0;
}
