#include "state/SerialiseDouble.h"

namespace morvish
{
juce::String serialiseDouble (double value)
{
    // JUCE keeps its formatter file-static; a double var prints through it, the same text that
    // XmlElement::setAttribute (name, double) writes.
    return juce::var (value).toString();
}

}   // namespace morvish
