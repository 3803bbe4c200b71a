#include "state/FloatArrayParameter.h"

#include "state/ListenerCalls.h"
#include "state/StateText.h"

#include <climits>
#include <cmath>

namespace morvish
{
namespace
{
/** value x 100 truncated toward zero, multiplied in single precision, except that a value read from the
    text "n" (which is (float) n / 100) writes n again: 0.53f x 100 is 52.999996 in single precision, and
    truncating it would lower the value by a hundredth on every save after a load. A value that is not a
    number gives 0; beyond the int range, the product is held at its ends rather than overflowing. */
int truncatedHundredths (float value)
{
    if (! std::isfinite (value))
        return 0;

    float hundredths = std::trunc (value * 100.0f);
    const float awayFromZero = hundredths + (value < 0.0f ? -1.0f : 1.0f);
    if (awayFromZero / 100.0f == value)
        hundredths = awayFromZero;

    if (hundredths >= 2147483648.0f)
        return INT_MAX;
    if (hundredths <= -2147483648.0f)
        return INT_MIN;
    return (int) hundredths;
}
}   // namespace

FloatArrayParameter::FloatArrayParameter (const juce::String& arrayName, int numValues, bool isPrecise)
    : name (arrayName), precise (isPrecise), length (juce::jmax (0, numValues))
{
    storage.calloc ((size_t) length + 4);
    data = storage.get();
}

juce::String FloatArrayParameter::getAsString() const
{
    const juce::ScopedLock sl (lock);
    // A stream: appending to a String measures it each time (quadratic in the length).
    juce::MemoryOutputStream text;

    for (int i = 0; i < length; ++i)
    {
        if (i > 0)
            text << ",";

        if (precise)
        {
            text << juce::String ((double) data[i]);
        }
        else
        {
            text << truncatedHundredths (data[i]);
        }
    }

    return text.toUTF8();
}

void FloatArrayParameter::setFromString (juce::String text)
{
    if (text.isEmpty())
        return;

    {
        const juce::ScopedLock sl (lock);
        int i = 0;

        forEachToken (text,
                      [this, &i] (const char* start, const char* end)
                      {
                          if (i < length)
                          {
                              if (precise)
                                  data[i] = (float) parseReal (start, end, (double) data[i]);
                              else
                                  data[i] = (float) parseInteger (start, end) / 100.0f;
                          }
                          ++i;
                      });
    }

    callNewestFirst (listeners, [this] (Listener& l) { l.floatArrayChanged (this); });
}

}   // namespace morvish
