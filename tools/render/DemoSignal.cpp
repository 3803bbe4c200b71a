#include "DemoSignal.h"

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double beatSeconds = 0.5;   // 120 BPM
constexpr double barSeconds = 4 * beatSeconds;

double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

/** Adds a mono sound into both channels with an equal-power pan (0 left .. 1 right). */
void addPanned (juce::AudioBuffer<float>& out, const std::vector<float>& sound, int start, double pan, double gain)
{
    const auto left = (float) (gain * std::cos (pan * pi / 2.0));
    const auto right = (float) (gain * std::sin (pan * pi / 2.0));
    const auto length = juce::jmin ((int) sound.size(), out.getNumSamples() - start);
    for (int i = 0; i < length; ++i)
    {
        out.addSample (0, start + i, left * sound[(size_t) i]);
        out.addSample (1, start + i, right * sound[(size_t) i]);
    }
}

/** A Karplus-Strong string: a noise burst circulating in a tuned, slightly lossy delay loop. The loop is
    tuned with a first-order all-pass for the fractional part of the period. */
std::vector<float> pluck (double sampleRate, double frequency, double velocity, double seconds, juce::Random& random)
{
    const auto length = (int) (seconds * sampleRate);
    std::vector<float> out ((size_t) length, 0.0f);

    const auto period = sampleRate / frequency - 0.5;   // the two-point average delays half a sample
    auto lineLength = (int) std::floor (period);
    auto fraction = period - lineLength;
    if (fraction < 0.1)   // keeps the all-pass coefficient well inside its stable range
    {
        --lineLength;
        fraction += 1.0;
    }
    const auto allpass = (1.0 - fraction) / (1.0 + fraction);

    // Softer plucks are darker: the burst is low-passed more.
    std::vector<double> line ((size_t) lineLength);
    const auto smoothing = 0.75 - 0.45 * velocity;
    double smoothed = 0.0;
    for (auto& value : line)
    {
        smoothed += (1.0 - smoothing) * ((random.nextDouble() * 2.0 - 1.0) - smoothed);
        value = smoothed;
    }

    const auto decaySeconds = 1.6;                                          // time to fall 60 dB
    const auto loss = std::pow (10.0, -3.0 / (decaySeconds * frequency));   // per pass around the loop
    double previous = 0.0, allpassIn = 0.0, allpassOut = 0.0;
    size_t index = 0;

    for (int i = 0; i < length; ++i)
    {
        const auto current = line[index];
        const auto averaged = 0.5 * (current + previous) * loss;
        previous = current;

        const auto tuned = allpass * averaged + allpassIn - allpass * allpassOut;
        allpassIn = averaged;
        allpassOut = tuned;

        line[index] = tuned;
        index = (index + 1) % line.size();

        const auto release = juce::jmin (1.0, (length - i) / (0.03 * sampleRate));   // damped at the end
        out[(size_t) i] = (float) (current * velocity * release);
    }

    return out;
}

std::vector<float> kick (double sampleRate, double velocity, juce::Random& random)
{
    const auto length = (int) (0.45 * sampleRate);
    std::vector<float> out ((size_t) length);
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        phase += 2.0 * pi * (48.0 + 110.0 * std::exp (-t / 0.035)) / sampleRate;
        const auto click = t < 0.003 ? 0.3 * (random.nextDouble() * 2.0 - 1.0) : 0.0;
        out[(size_t) i] = (float) (velocity * (std::sin (phase) * std::exp (-t / 0.18) + click));
    }
    return out;
}

std::vector<float> snare (double sampleRate, double velocity, juce::Random& random)
{
    const auto length = (int) (0.35 * sampleRate);
    std::vector<float> out ((size_t) length);
    double previousNoise = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        const auto noise = random.nextDouble() * 2.0 - 1.0;
        const auto bright = noise - 0.6 * previousNoise;   // tilts the noise up
        previousNoise = noise;
        const auto body = std::sin (2.0 * pi * 185.0 * t) * std::exp (-t / 0.06);
        out[(size_t) i] = (float) (velocity * (0.55 * bright * std::exp (-t / 0.09) + 0.6 * body));
    }
    return out;
}

std::vector<float> hat (double sampleRate, double velocity, juce::Random& random)
{
    const auto length = (int) (0.12 * sampleRate);
    std::vector<float> out ((size_t) length);
    double x1 = 0.0, x2 = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        const auto noise = random.nextDouble() * 2.0 - 1.0;
        const auto high = noise - 2.0 * x1 + x2;   // second difference: only the top octaves remain
        x2 = x1;
        x1 = noise;
        out[(size_t) i] = (float) (velocity * 0.25 * high * std::exp (-t / 0.022));
    }
    return out;
}
}   // namespace

juce::AudioBuffer<float> DemoSignal::synthesise (double sampleRate, double seconds)
{
    const auto length = juce::jmax (1, (int) std::lround (seconds * sampleRate));
    juce::AudioBuffer<float> out (2, length);
    out.clear();

    juce::Random random (0x7a2f);
    const auto samplesAt = [sampleRate] (double time) { return (int) std::lround (time * sampleRate); };

    // Am, F, C, G as guitar voicings (MIDI notes, low to high), one chord per half bar.
    const std::vector<std::vector<int>> chords = {
        { 45, 52, 57, 60, 64 }, { 41, 48, 53, 57, 60, 65 }, { 48, 52, 55, 60, 64 }, { 43, 47, 50, 55, 59, 67 }
    };
    // Strums within a half bar: time in beats, down (true) or up, velocity.
    struct Strum
    {
        double beat;
        bool down;
        double velocity;
    };
    const std::array<Strum, 4> strums{
        { { 0.0, true, 1.0 }, { 0.75, false, 0.45 }, { 1.0, true, 0.7 }, { 1.5, false, 0.5 } }
    };

    const auto halfBar = barSeconds / 2.0;
    for (int section = 0; section * halfBar < seconds; ++section)
    {
        const auto& chord = chords[(size_t) section % chords.size()];
        for (const auto& strum : strums)
        {
            const auto strumStart = section * halfBar + strum.beat * beatSeconds;
            const auto ringSeconds = halfBar - strum.beat * beatSeconds + 0.25;
            const auto numStrings = strum.down ? chord.size() : juce::jmin<size_t> (3, chord.size());

            for (size_t s = 0; s < numStrings; ++s)
            {
                // Down strokes run from the lowest string up, up strokes from the highest down, 11 ms apart.
                const auto stringIndex = strum.down ? s : chord.size() - 1 - s;
                const auto start = samplesAt (strumStart + 0.011 * (double) s);
                if (start >= length)
                    continue;

                const auto note = chord[stringIndex];
                const auto velocity = strum.velocity * (0.85 + 0.15 * random.nextDouble());
                const auto pan = 0.3 + 0.4 * (double) stringIndex / (double) (chord.size() - 1);
                addPanned (out, pluck (sampleRate, midiToHz (note), velocity, ringSeconds, random), start, pan, 0.32);
            }
        }
    }

    for (int eighth = 0; eighth * beatSeconds / 2.0 < seconds; ++eighth)
    {
        const auto time = eighth * beatSeconds / 2.0;
        const auto start = samplesAt (time);
        const auto inBar = eighth % 8;

        if (inBar == 0 || inBar == 4 || inBar == 7)
            addPanned (out, kick (sampleRate, inBar == 7 ? 0.6 : 1.0, random), start, 0.5, 0.9);
        if (inBar == 2 || inBar == 6)
            addPanned (out, snare (sampleRate, 0.9, random), start, 0.56, 0.7);
        addPanned (out, hat (sampleRate, inBar % 2 == 0 ? 0.8 : 0.45, random), start, 0.38, 1.0);
    }

    // Bars at -12, -6 and 0 dB, so the demo shows that the character does not follow the level.
    const std::array<double, 3> barGainsDb{ -12.0, -6.0, 0.0 };
    const auto rampSamples = samplesAt (0.02);
    for (int i = 0; i < length; ++i)
    {
        const auto time = i / sampleRate;
        const auto bar = (int) (time / barSeconds);
        auto gainDb = barGainsDb[(size_t) bar % barGainsDb.size()];

        // A short crossfade into each bar avoids a click at the level step.
        const auto intoBar = i - samplesAt (bar * barSeconds);
        if (bar > 0 && intoBar < rampSamples)
        {
            const auto previousDb = barGainsDb[(size_t) (bar - 1) % barGainsDb.size()];
            gainDb = previousDb + (gainDb - previousDb) * intoBar / rampSamples;
        }

        const auto gain = (float) juce::Decibels::decibelsToGain (gainDb);
        out.applyGain (i, 1, gain);
    }

    const auto fade = juce::jmin (length, samplesAt (0.05));
    out.applyGainRamp (length - fade, fade, 1.0f, 0.0f);

    // Headroom for the Types' own gain (up to about +2 dB on peaks), so 24-bit renders do not clip.
    const auto peak = out.getMagnitude (0, length);
    if (peak > 0.0f)
        out.applyGain (juce::Decibels::decibelsToGain (-3.0f) / peak);

    return out;
}
