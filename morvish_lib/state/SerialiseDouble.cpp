#include "state/SerialiseDouble.h"

#include <charconv>
#include <cmath>

namespace morvish
{
juce::String serialiseDouble (double value)
{
    if (std::isfinite (value) && value == std::trunc (value) && std::abs (value) < 1.0e15)
        return juce::String (value, 1);

    char text[64] {};
    const auto result = std::to_chars (std::begin (text), std::end (text), value);
    return juce::String (text, (size_t) (result.ptr - text));
}

} // namespace morvish
