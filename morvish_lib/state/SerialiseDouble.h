#pragma once

#include <juce_core/juce_core.h>

namespace morvish
{
/** The text JUCE writes for a double in XML attributes and vars: up to 16 significant digits with
    trailing zeros trimmed, whole numbers with one decimal ("1.0"), scientific notation from 1e6 and up to
    1e-5 ("1.0e-6"). Every real the state document writes by this rule comes from here. */
juce::String serialiseDouble (double value);

}   // namespace morvish
