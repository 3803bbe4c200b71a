#include "state/FloatArrayParameter.h"

#include "state/ListenerCalls.h"
#include "state/StateText.h"

#include <climits>
#include <cmath>

namespace morvish
{
FloatArrayParameter::FloatArrayParameter (const juce::String& arrayName, int numValues, bool isPrecise)
    : name (arrayName), precise (isPrecise), length (juce::jmax (0, numValues))
{
    storage.calloc ((size_t) length + 4);
    data = storage.get();
}

juce::String FloatArrayParameter::getAsString() const
{
    const juce::ScopedLock sl (lock);
    juce::String text;

    for (int i = 0; i < length; ++i)
    {
        if (i > 0)
            text << ',';

        if (precise)
        {
            text << juce::String ((double) data[i]);
        }
        else
        {
            // Truncated toward zero; values beyond the int range are held at its ends rather than overflowing.
            const auto hundredths = std::trunc ((double) data[i] * 100.0);
            text << (std::isfinite (hundredths) ? (int) juce::jlimit ((double) INT_MIN, (double) INT_MAX, hundredths)
                                                : 0);
        }
    }

    return text;
}

void FloatArrayParameter::setFromString (juce::String text)
{
    if (text.isEmpty())
        return;

    {
        const juce::ScopedLock sl (lock);
        int i = 0;

        forEachToken (text, [this, &i] (const char* start, const char* end) {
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

} // namespace morvish
