#pragma once

#include <cmath>
#include <cstdint>
#include <exception>

namespace tarvo
{
/** What a host may ask of the plug-in when it sets up processing, for both wrappers. The wrappers size
    their buffers by the largest block the host announces (channels times that many samples, in single and
    double precision), so a huge or negative announcement became a 16 GB allocation or a negative memset. */
class HostSetupLimits
{
public:
    /** About 22 s at 48 kHz in one block; far beyond any host's buffer size, and the wrappers' buffers
        for it stay a few tens of MB. */
    static constexpr std::int64_t maxBlockSize = 1 << 20;

    /** A finite, positive sample rate and a block size from 1 to maxBlockSize. */
    static bool isUsable (double sampleRate, std::int64_t maxSamplesPerBlock) noexcept
    {
        return std::isfinite (sampleRate) && sampleRate > 0.0 && maxSamplesPerBlock > 0 &&
               maxSamplesPerBlock <= maxBlockSize;
    }

    /** call() when it returns, fallback when it throws: no exception crosses an entry point into the host,
        which could only end its process. */
    template <typename Result, typename Call>
    static Result withoutExceptions (Result fallback, Call&& call) noexcept
    {
        try
        {
            return call();
        }
        catch (...)
        {
            return fallback;
        }
    }
};
}   // namespace tarvo
