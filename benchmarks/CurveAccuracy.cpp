// The vector curves against the C library over every float: VectorMath::tanh against tanhf and
// VectorMath::sin against sinf, for all 2^32 bit patterns. Prints the largest distance in ulp and how
// many inputs lie at each distance, and the error of both against the exact value (double precision);
// exits with 1 when any input is more than 2 ulp from the library, a zero's sign differs, or a NaN is
// lost or made up.
//
//   tarvo_curve_accuracy [--threads N] [--function tanh|sin]
//
// About a minute per function and entry point on four threads.

#include "VectorMath.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int histogramSize = 4;   // distances 0, 1, 2 and more

struct Tally
{
    std::array<std::uint64_t, histogramSize> atDistance{};
    std::int64_t worstDistance = 0;
    std::uint32_t worstInput = 0;
    double worstExact = 0.0, libraryExact = 0.0;   // ulp from the exact value, ours and the library's
    std::uint32_t worstExactInput = 0;
    std::uint64_t signOrNanFaults = 0;
    std::uint32_t firstFault = 0;

    void merge (const Tally& other)
    {
        for (size_t d = 0; d < atDistance.size(); ++d)
            atDistance[d] += other.atDistance[d];

        if (other.worstDistance > worstDistance)
        {
            worstDistance = other.worstDistance;
            worstInput = other.worstInput;
        }

        if (other.worstExact > worstExact)
        {
            worstExact = other.worstExact;
            worstExactInput = other.worstExactInput;
        }

        libraryExact = std::max (libraryExact, other.libraryExact);

        if (signOrNanFaults == 0 && other.signOrNanFaults != 0)
            firstFault = other.firstFault;

        signOrNanFaults += other.signOrNanFaults;
    }
};

float fromBits (std::uint32_t b)
{
    float f;
    std::memcpy (&f, &b, sizeof (f));
    return f;
}

std::uint32_t bitsOf (float f)
{
    std::uint32_t b;
    std::memcpy (&b, &f, sizeof (b));
    return b;
}

/** Position on the line of floats, so that neighbours differ by one and -0 meets +0. */
std::int64_t order (float f)
{
    const auto b = static_cast<std::int64_t> (static_cast<std::int32_t> (bitsOf (f)));
    return b < 0 ? static_cast<std::int64_t> (INT32_MIN) - b : b;
}

/** The float spacing at an exact value, subnormals included. */
double ulpAt (double exact)
{
    const auto rounded = std::fabs (static_cast<double> (static_cast<float> (exact)));
    int exponent = 0;
    std::frexp (rounded, &exponent);
    return std::ldexp (1.0, std::max (exponent - 24, -149));
}

void tanhFour (__m128* v) { VectorMath::tanh<4> (v); }
void tanhBothRanges (__m128* v)
{
    for (int j = 0; j < 4; ++j)
        v[j] = VectorMath::tanh (v[j]);
}
void sinFour (__m128* v) { VectorMath::sin<4> (v); }
void sinReducedInDouble (__m128* v)
{
    // A lane beyond the single-precision range sends the whole group through the double-precision
    // reduction; half the lanes carry the inputs, so the group is evaluated twice.
    const auto far = _mm_set1_ps (100.0f);
    __m128 low[4], high[4];

    for (int j = 0; j < 4; ++j)
    {
        low[j] = _mm_unpacklo_ps (v[j], far);
        high[j] = _mm_unpackhi_ps (v[j], far);
    }

    VectorMath::sin<4> (low);
    VectorMath::sin<4> (high);

    for (int j = 0; j < 4; ++j)
        v[j] = _mm_shuffle_ps (low[j], high[j], _MM_SHUFFLE (2, 0, 2, 0));   // lanes 0 and 2 of each
}
float libraryTanh (float x) { return std::tanh (x); }
float librarySin (float x) { return std::sin (x); }
double exactTanh (double x) { return std::tanh (x); }
double exactSin (double x) { return std::sin (x); }

void check (void (*vector) (__m128*), float (*library) (float), double (*exact) (double), std::uint64_t begin,
            std::uint64_t end, Tally& tally)
{
    constexpr int lanes = 16;

    for (auto u = begin; u < end; u += lanes)
    {
        alignas (16) float in[lanes], out[lanes];

        for (int j = 0; j < lanes; ++j)
            in[j] = fromBits (static_cast<std::uint32_t> (u + static_cast<std::uint64_t> (j)));

        __m128 v[4];

        for (int j = 0; j < 4; ++j)
            v[j] = _mm_load_ps (in + 4 * j);

        vector (v);

        for (int j = 0; j < 4; ++j)
            _mm_store_ps (out + 4 * j, v[j]);

        // A group that straddles a limit of sin's ways goes the farther way as a whole: each lane once more
        // on its own, so that every way is checked for every argument it takes.
        const auto magnitudeGroup = (u & 0x7fffffffu) >> 4;

        if (magnitudeGroup == 0x40900000u >> 4 || magnitudeGroup == 0x47800000u >> 4)
            for (int j = 0; j < lanes; ++j)
            {
                __m128 alone[4];
                std::fill (alone, alone + 4, _mm_set1_ps (in[j]));
                vector (alone);
                out[j] = _mm_cvtss_f32 (alone[0]);
            }

        for (int j = 0; j < lanes; ++j)
        {
            const auto expected = library (in[j]);
            const auto input = bitsOf (in[j]);

            if (std::isnan (expected) || std::isnan (out[j]))
            {
                if (std::isnan (expected) != std::isnan (out[j]))
                    if (tally.signOrNanFaults++ == 0)
                        tally.firstFault = input;

                continue;
            }

            if (expected == 0.0f && out[j] == 0.0f && std::signbit (expected) != std::signbit (out[j]))
                if (tally.signOrNanFaults++ == 0)
                    tally.firstFault = input;

            const auto distance = std::llabs (order (expected) - order (out[j]));
            ++tally.atDistance[static_cast<size_t> (std::min<std::int64_t> (distance, histogramSize - 1))];

            if (distance > tally.worstDistance)
            {
                tally.worstDistance = distance;
                tally.worstInput = input;
            }

            if (std::isfinite (in[j]))
            {
                const auto value = exact (static_cast<double> (in[j]));
                const auto ulp = ulpAt (value);
                const auto ours = std::fabs (static_cast<double> (out[j]) - value) / ulp;

                if (ours > tally.worstExact)
                {
                    tally.worstExact = ours;
                    tally.worstExactInput = input;
                }

                tally.libraryExact =
                    std::max (tally.libraryExact, std::fabs (static_cast<double> (expected) - value) / ulp);
            }
        }
    }
}

bool run (const char* name, void (*vector) (__m128*), float (*library) (float), double (*exact) (double), int threads)
{
    std::vector<Tally> tallies (static_cast<size_t> (threads));
    std::vector<std::thread> workers;
    std::atomic<std::uint64_t> next{ 0 };
    constexpr std::uint64_t chunk = 1u << 20;

    for (int t = 0; t < threads; ++t)
        workers.emplace_back (
            [&, t]
            {
                for (auto start = next.fetch_add (chunk); start < (1ull << 32); start = next.fetch_add (chunk))
                    check (vector, library, exact, start, start + chunk, tallies[static_cast<size_t> (t)]);
            });

    for (auto& worker : workers)
        worker.join();

    Tally total;

    for (const auto& tally : tallies)
        total.merge (tally);

    std::printf ("%s against the library, all 2^32 inputs:\n", name);
    std::printf ("  largest distance %lld ulp, at %a (0x%08x)\n", static_cast<long long> (total.worstDistance),
                 static_cast<double> (fromBits (total.worstInput)), total.worstInput);

    for (size_t d = 0; d < total.atDistance.size(); ++d)
        std::printf ("  %s%zu ulp: %llu inputs\n", d + 1 == total.atDistance.size() ? ">=" : "", d,
                     static_cast<unsigned long long> (total.atDistance[d]));

    std::printf ("  against the exact value: ours at most %.3f ulp (at %a), the library's %.3f ulp\n", total.worstExact,
                 static_cast<double> (fromBits (total.worstExactInput)), total.libraryExact);
    std::printf ("  zero signs or NaNs that differ: %llu", static_cast<unsigned long long> (total.signOrNanFaults));

    if (total.signOrNanFaults != 0)
        std::printf (" (first at 0x%08x)", total.firstFault);

    std::printf ("\n\n");
    return total.worstDistance <= 2 && total.signOrNanFaults == 0;
}
}   // namespace

int main (int argc, char** argv)
{
    int threads = 4;
    std::string only;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--threads") == 0)
            threads = std::max (1, std::atoi (argv[i + 1]));
        else if (std::strcmp (argv[i], "--function") == 0)
            only = argv[i + 1];
    }

    auto ok = true;

    // tanh<4> takes one range when all lanes share it, which neighbours mostly do; tanh() of one vector
    // always computes both and picks lane by lane. Both must hold.
    if (only.empty() || only == "tanh")
    {
        ok = run ("VectorMath::tanh<4>", tanhFour, libraryTanh, exactTanh, threads) && ok;
        ok = run ("VectorMath::tanh, both ranges", tanhBothRanges, libraryTanh, exactTanh, threads) && ok;
    }

    if (only.empty() || only == "sin")
    {
        ok = run ("VectorMath::sin<4>", sinFour, librarySin, exactSin, threads) && ok;
        ok = run ("VectorMath::sin, reduced in double", sinReducedInDouble, librarySin, exactSin, threads) && ok;
    }

    std::printf ("%s\n", ok ? "all within 2 ulp" : "FAILED: beyond 2 ulp, or a zero sign or NaN differs");
    return ok ? 0 : 1;
}
