#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The curves of the saturation stage. Several Types may share one (TarvoX uses Clean's). */
enum class SaturationCurve
{
    clean,
    tube,
    tube2,
    hard,
    soft,
    sinner,
    sinner2
};

/** One Type of the Type parameter: its label, its curve and the gains around the curve. The one table of
    them is read by the processor (labels), the saturation stage (curve and gains), the renderer and the
    benchmark. */
struct SaturationType
{
    const char* name;
    SaturationCurve curve;
    float compensationDbPerUnit;   // output gain per unit of Amount, in decibels
    float typeGain;                // fixed gain behind the curve

    static constexpr int count = 8;

    /** The Types in the order of the parameter's values 1..count. */
    static const std::array<SaturationType, count>& all() noexcept;

    /** The Type of a 1-based parameter value; values without a Type of their own get the last one. */
    static const SaturationType& forValue (int value) noexcept;

    /** The first Type (1-based) before the one of value that has the same curve and gains, so sounds the
        same (TarvoX and Clean), or 0. */
    static int sameSoundAs (int value) noexcept;

    /** The labels, in parameter order. */
    static juce::StringArray names();
};
