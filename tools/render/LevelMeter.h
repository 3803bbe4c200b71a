#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Peak, RMS and crest factor over everything added to it, all channels together. */
class LevelMeter
{
public:
    void add (const juce::AudioBuffer<float>& buffer, int numSamples);

    float getPeak() const noexcept { return peak; }
    double getRms() const noexcept;
    /** Peak over RMS in dB; 0 for silence. */
    double getCrestFactorDb() const noexcept;

    /** A level as "-3.2 dBFS", "< -120 dBFS" below that, or "-inf dBFS" for silence. */
    static juce::String formatDb (double linear);

private:
    float peak = 0.0f;
    double sumOfSquares = 0.0;
    juce::int64 count = 0;
};
