/*
 * Holds the constant table of Types and the lookups on it, which turn 1-based parameter values
 * into 0-based rows.
 */
#include "SaturationType.h"

namespace
{
constexpr float plusOneDb = 1.1220185f;   // 10^(1/20) in single precision, 0x3F8F9E4D

using C = SaturationCurve;

// Row order is parameter order, so moving a row changes what a stored value selects.
constexpr std::array<SaturationType, SaturationType::count> types{ {
    { "Clean", C::clean, -5.0f, plusOneDb },
    { "Tube", C::tube, -5.0f, plusOneDb },
    { "Tube 2", C::tube2, -5.0f, plusOneDb },
    { "Hard", C::hard, -4.5f, 1.0f },
    { "Soft", C::soft, -5.0f, plusOneDb },
    { "Sinner", C::sinner, -6.0f, plusOneDb },
    { "Sinner2", C::sinner2, -5.0f, plusOneDb },
    { "TarvoX", C::clean, -5.0f, plusOneDb },
} };
}   // namespace

const std::array<SaturationType, SaturationType::count>& SaturationType::all() noexcept { return types; }

const SaturationType& SaturationType::forValue (int value) noexcept
{
    // The range is checked before the subtraction and the cast, so 0, -3 and 9 all give TarvoX.
    return value >= 1 && value <= count ? types[static_cast<size_t> (value - 1)] : types.back();
}

int SaturationType::sameSoundAs (int value) noexcept
{
    const auto& type = forValue (value);
    // Searches upwards, so the lowest match wins: 8 gives 1, while 1 has nothing before it and
    // gives 0.
    for (int earlier = 1; earlier < value && earlier <= count; ++earlier)
    {
        const auto& other = forValue (earlier);
        if (other.curve == type.curve && other.compensationDbPerUnit == type.compensationDbPerUnit &&
            other.typeGain == type.typeGain)
            return earlier;
    }
    return 0;
}

juce::StringArray SaturationType::names()
{
    juce::StringArray result;

    for (const auto& type : types)
        result.add (type.name);

    return result;
}
