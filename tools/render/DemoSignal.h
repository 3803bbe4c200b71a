#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The demo's dry signal, synthesised in code: strummed plucked-string chords over a kick, snare and
    hi-hat pattern at 120 BPM, in bars that get louder (-12, -6, 0 dB, then again), peaking at -3 dBFS.
    The same arguments always give the same samples. */
class DemoSignal
{
public:
    static juce::AudioBuffer<float> synthesise (double sampleRate, double seconds);
};
