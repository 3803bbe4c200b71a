#pragma once

#include <juce_core/juce_core.h>

namespace morvish
{
/** The shortest decimal text that reads back to the same double; whole numbers keep one decimal ("1.0"). */
juce::String serialiseDouble (double value);

} // namespace morvish
