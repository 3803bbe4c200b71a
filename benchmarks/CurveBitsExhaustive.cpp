// The product's vector curves against the previous ones (tests/dsp/PreviousCurves.h) over every float:
// all 2^32 bit patterns in order through the chain's tiles of 16 samples, against 1.3.0's tiles of 8,
// once as they are and once with one lane of every tile replaced by a huge argument (the lane moves
// from tile to tile). Prints the mismatches per curve; exits with 1 if any. --kernels avx2 checks the
// eight-lane curves of the AVX2 build instead (two vectors of eight per tile).
//
//   tarvo_curve_bits [--threads N] [--kernels baseline|avx2]

#include "KernelPath.h"
#include "SaturationCurves.h"
#include "dsp/PreviousCurves.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace Previous = tarvo::test::PreviousCurves;

constexpr int tile = 16;

float fromBits (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}

/** One tile of inputs, starting at bit pattern first; with mixed, lane first / 16 % 16 is huge. */
void fillTile (float* x, std::uint64_t first, bool mixed)
{
    static const float huge[] = { 1.0e6f, -3.0e38f, fromBits (0x7f800000u), fromBits (0x7fc00000u) };

    for (int i = 0; i < tile; ++i)
        x[i] = fromBits (static_cast<std::uint32_t> (first + static_cast<std::uint64_t> (i)));

    if (mixed)
        x[(first / tile) % tile] = huge[(first / (tile * tile)) % 4];
}

/** The product's curve over one tile in place, as the baseline or the AVX2 chain runs it. */
template <typename Current>
void currentTile (float* a)
{
    __m128 x[4];

    for (int j = 0; j < 4; ++j)
        x[j] = _mm_load_ps (a + 4 * j);

    Current::template apply<4> (x);

    for (int j = 0; j < 4; ++j)
        _mm_store_ps (a + 4 * j, x[j]);
}

template <typename Current>
TARVO_AVX2 void currentTileWide (float* a)
{
    __m256 x[2] = { _mm256_loadu_ps (a), _mm256_loadu_ps (a + 8) };
    Current::template applyWide<2> (x);
    _mm256_storeu_ps (a, x[0]);
    _mm256_storeu_ps (a + 8, x[1]);
}

template <typename Current, typename Before, bool wide>
std::uint64_t mismatchesIn (std::uint64_t begin, std::uint64_t end, bool mixed)
{
    std::uint64_t mismatches = 0;

    for (auto first = begin; first < end; first += tile)
    {
        alignas (16) float a[tile], b[tile];
        fillTile (a, first, mixed);
        std::memcpy (b, a, sizeof (a));

        if constexpr (wide)
            currentTileWide<Current> (a);
        else
            currentTile<Current> (a);

        __m128 x[4], y[4];

        for (int j = 0; j < 4; ++j)
        {
            x[j] = _mm_load_ps (a + 4 * j);
            y[j] = _mm_load_ps (b + 4 * j);
        }

        Before::template apply<2> (y);
        Before::template apply<2> (y + 2);

        for (int j = 0; j < 4; ++j)
        {
            const auto differing = _mm_xor_si128 (_mm_castps_si128 (x[j]), _mm_castps_si128 (y[j]));
            const auto equalLanes =
                _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (differing, _mm_setzero_si128())));
            mismatches += static_cast<std::uint64_t> (4 - __builtin_popcount (static_cast<unsigned> (equalLanes)));
        }
    }

    return mismatches;
}

template <typename Current, typename Before>
std::uint64_t check (const char* name, int threads, bool wide)
{
    std::atomic<std::uint64_t> total{ 0 };
    std::vector<std::thread> workers;
    constexpr std::uint64_t all = 1ull << 32;

    for (int t = 0; t < threads; ++t)
        workers.emplace_back (
            [&, t]
            {
                // Whole tiles per thread, the last one up to the end.
                const auto share = all / static_cast<std::uint64_t> (threads) / tile * tile;
                const auto begin = share * static_cast<std::uint64_t> (t);
                const auto end = t == threads - 1 ? all : begin + share;
                const auto run = wide ? mismatchesIn<Current, Before, true> : mismatchesIn<Current, Before, false>;
                total += run (begin, end, false) + run (begin, end, true);
            });

    for (auto& w : workers)
        w.join();

    std::printf ("%-8s %llu mismatches\n", name, static_cast<unsigned long long> (total.load()));
    std::fflush (stdout);
    return total.load();
}
}   // namespace

int main (int argc, char** argv)
{
    int threads = 4;
    bool wide = false;

    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::string (argv[i]) == "--threads")
            threads = std::max (1, std::atoi (argv[i + 1]));
        else if (std::string (argv[i]) == "--kernels")
            wide = std::string (argv[i + 1]) == "avx2";
    }

    if (wide && ! KernelPath::avx2Available())
    {
        std::printf ("This machine has no AVX2.\n");
        return 2;
    }

    std::printf ("%s curves against the previous ones\n", wide ? "AVX2 (eight-lane)" : "Baseline (four-lane)");

    // The chain normalises with denormals flushed; the curves must agree either way, here as processBlock runs.
    _mm_setcsr (_mm_getcsr() | 0x8040u);

    std::uint64_t faults = 0;
    faults += check<SaturationCurves::Clean, Previous::Clean> ("Clean", threads, wide);
    faults += check<SaturationCurves::Tube, Previous::Tube> ("Tube", threads, wide);
    faults += check<SaturationCurves::Tube2, Previous::Tube2> ("Tube2", threads, wide);
    faults += check<SaturationCurves::Hard, Previous::Hard> ("Hard", threads, wide);
    faults += check<SaturationCurves::Soft, Previous::Soft> ("Soft", threads, wide);
    faults += check<SaturationCurves::Sinner, Previous::Sinner> ("Sinner", threads, wide);
    faults += check<SaturationCurves::Sinner2, Previous::Sinner2> ("Sinner2", threads, wide);
    return faults == 0 ? 0 : 1;
}
