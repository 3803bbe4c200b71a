/*
 * Feeds the same seeded signals through two oversamplers in blocks of random size and counts the
 * outputs whose bits differ, with separate cases for up and down. The filter states carry over
 * from block to block, so a wrong state in one block can show up in a later one. The other tests
 * check when the states count as clear, and that the shortcut for a constant input gives the same
 * outputs and leaves the same states as filtering a buffer full of that constant. Seeds are fixed,
 * so a failing case fails again on the same data.
 */
#include <gtest/gtest.h>

#include "MultiSaturation.h"
#include "PolyphaseOversampler.h"
#include "support/FloatBits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// JUCE's own 32x oversampler is the oracle: PolyphaseOversampler must give the same bits, in both
// directions, for any signal, block sizes and channel count.

namespace
{
// The order matters: nameOf() indexes its table with these values, and allCases() counts from 0 up
// to nonFinite. A new signal goes before nonFinite, with its name at the same place in the table.
enum class Signal
{
    noise,
    loud,   // +-1000 and full-scale jumps
    burstsThenSilence,
    tiny,   // around the end-of-block snap threshold and in the denormal range
    signedZeros,
    impulses,
    nonFinite
};

/** Sample i of a signal; rate is the stream's oversampling factor, so bursts keep their length in time. */
float sampleOf (Signal signal, juce::Random& random, juce::int64 i, int rate)
{
    // nextFloat() is in [0, 1), so this is in [-1, 1).
    const auto noise = [&] { return 2.0f * random.nextFloat() - 1.0f; };

    switch (signal)
    {
        case Signal::noise:
            return 0.7f * noise();
        case Signal::loud:
            return random.nextInt (4) == 0 ? noise() * 1000.0f : (random.nextBool() ? 1000.0f : -1000.0f);
        case Signal::burstsThenSilence:
            // Two thousand host samples of noise, then four thousand of silence, over and over. At
            // rate 32 one burst is 64000 values of i, which is the same length in time.
            return (i / (2000 * rate)) % 3 == 0 ? noise() : 0.0f;
        case Signal::tiny:
        {
            const float scales[] = { 1.0e-8f, 3.0e-9f, 1.0e-30f, tarvo::test::fromBits (0x00400000u),
                                     tarvo::test::fromBits (3u) };
            // While denormals are flushed, the last two scales act as zero, so only the cases that
            // leave flushing off get denormal input from here.
            return random.nextInt (50) == 0 ? 0.0f : noise() * scales[random.nextInt (5)];
        }
        case Signal::signedZeros:
            return random.nextInt (200) == 0 ? noise() * 1.0e-3f : (random.nextBool() ? 0.0f : -0.0f);
        case Signal::impulses:
            return random.nextInt (700 * rate) == 0 ? (random.nextBool() ? 1.0f : -0.5f) : 0.0f;
        case Signal::nonFinite:
        {
            const auto pick = random.nextInt (3000);
            const auto inf = std::numeric_limits<float>::infinity();
            return pick == 0 ? std::numeric_limits<float>::quiet_NaN()
                             : (pick == 1 ? inf : (pick == 2 ? -inf : 0.5f * noise()));
        }
    }

    return 0.0f;
}

const char* nameOf (Signal s)
{
    const char* names[] = { "noise", "loud", "bursts", "tiny", "signedZeros", "impulses", "nonFinite" };
    return names[static_cast<int> (s)];
}

/** Bit for bit; any NaN matches any NaN: where two NaNs meet, the sign of the result depends on the operand
    order the compiler picked for a commutative add, in JUCE's code as in ours. */
int mismatches (const float* a, const float* b, int n)
{
    int count = 0;

    // memcmp rather than ==, because == would let +0 pass for -0.
    for (int i = 0; i < n; ++i)
        if (std::memcmp (a + i, b + i, sizeof (float)) != 0 && ! (std::isnan (a[i]) && std::isnan (b[i])))
            ++count;

    return count;
}

struct Case
{
    Signal signal;
    int channels;
    bool up;
    bool flushDenormals;
};

// The names must be unique within the suite. Only the extra tiny cases differ from another case by
// flushing alone, and the suffix sets them apart: tinyStereoUp and tinyStereoUpDenormals.
std::string caseName (const testing::TestParamInfo<Case>& info)
{
    const auto& c = info.param;
    return std::string (nameOf (c.signal)) + (c.channels == 2 ? "Stereo" : "Mono") + (c.up ? "Up" : "Down") +
           (c.flushDenormals ? "" : "Denormals");
}

// Seven signals, two channel counts and two directions give 28 cases; the tiny signal runs again
// without flushing in each of its four, which makes 32.
std::vector<Case> allCases()
{
    std::vector<Case> cases;

    for (int s = 0; s <= static_cast<int> (Signal::nonFinite); ++s)
        for (const int channels : { 1, 2 })
            for (const bool up : { true, false })
            {
                cases.push_back ({ static_cast<Signal> (s), channels, up, true });

                if (static_cast<Signal> (s) == Signal::tiny)
                    cases.push_back ({ static_cast<Signal> (s), channels, up, false });
            }

    return cases;
}

class SaturationOversamplerBits : public testing::TestWithParam<Case>
{
};
}   // namespace

TEST_P (SaturationOversamplerBits, EqualJucesOversampler)
{
    const auto c = GetParam();
    constexpr int maxBlock = MultiSaturation::oversamplerBlockLimit;   // 16384
    constexpr int factor = PolyphaseOversampler::factor;

    // This constructor leaves the oversampler without filter stages. They have to be added before
    // initProcessing(), which sizes the buffer of each stage for the largest block.
    juce::dsp::Oversampling<float> juces (2);
    MultiSaturation::addOversamplingStages (juces);
    juces.initProcessing (maxBlock);
    auto ours = std::make_unique<PolyphaseOversampler>();

    juce::Random random (1000 + 17 * static_cast<int> (c.signal) + c.channels);
    // Block sizes have a generator of their own, since the signals draw a varying number of values
    // per sample and would otherwise change the sizes too.
    juce::Random sizes (77 + c.channels);
    // In a down case the up stages only supply JUCE's buffer; their input is silence.
    const auto streamRate = c.up ? 1 : factor;
    juce::AudioBuffer<float> host (c.channels, maxBlock), ourHost (c.channels, maxBlock);
    std::vector<float> left ((size_t) (maxBlock * factor)), right ((size_t) (maxBlock * factor));
    juce::int64 position = 0;
    int totalMismatches = 0, blocks = 0;

    // Runs until at least this many host samples are through; the last block may go past it. Down
    // cases are shorter because each host sample takes 32 input samples: 6000 of them already need
    // 192000 per channel.
    for (int total = 0; total < (c.up ? 40000 : 6000); ++blocks)
    {
        // Short and long blocks alike, up to JUCE's limit.
        const auto n = sizes.nextInt (4) == 0 ? 1 + sizes.nextInt (maxBlock) : 1 + sizes.nextInt (c.up ? 600 : 80);
        total += n;
        // A view of the first n samples of host, not a copy. In a down case JUCE's output lands
        // here.
        juce::AudioBuffer<float> block (host.getArrayOfWritePointers(), c.channels, n);
        // Held by pointer so that flushing can be optional and still last to the end of the
        // iteration, covering the signal generation and both oversamplers.
        std::unique_ptr<juce::ScopedNoDenormals> flush;

        if (c.flushDenormals)
            flush = std::make_unique<juce::ScopedNoDenormals>();

        if (c.up)
        {
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, sampleOf (c.signal, random, position + i, 1));

            juce::dsp::AudioBlock<float> juceBlock (block);
            const auto up = juces.processSamplesUp (juceBlock);
            // For mono, channels - 1 is 0, so both pointers name the same channel and the flag
            // tells the two layouts apart.
            ours->processUp (block.getReadPointer (0), block.getReadPointer (c.channels - 1), c.channels == 2, n,
                             left.data(), right.data());
            // JUCE snaps tiny filter states to zero inside its own process call. Here that is a
            // separate step, so it has to follow every block or the states would drift apart.
            ours->endBlock();

            totalMismatches += mismatches (up.getChannelPointer (0), left.data(), n * factor);

            if (c.channels == 2)
                totalMismatches += mismatches (up.getChannelPointer (1), right.data(), n * factor);
        }
        else
        {
            block.clear();
            juce::dsp::AudioBlock<float> juceBlock (block);
            auto up = juces.processSamplesUp (juceBlock);

            for (int ch = 0; ch < c.channels; ++ch)
            {
                auto* samples = (ch == 0 ? left : right).data();

                // The index works out to position * 32 + i. With position 100 and i 70 it is (100
                // + 2) * 32 + 6 = 3270, so the signal runs on without a seam between blocks.
                for (int i = 0; i < n * factor; ++i)
                    samples[i] =
                        sampleOf (c.signal, random, (position + i / factor) * streamRate + i % factor, streamRate);

                // processSamplesDown() reads the buffer that processSamplesUp() returned, so the
                // signal has to overwrite the upsampled silence there before the call below.
                std::memcpy (up.getChannelPointer ((size_t) ch), samples, sizeof (float) * (size_t) (n * factor));
            }

            juces.processSamplesDown (juceBlock);
            // Separate memory from block, which already holds JUCE's result for the comparison.
            juce::AudioBuffer<float> ourBlock (ourHost.getArrayOfWritePointers(), c.channels, n);
            ours->processDown (left.data(), right.data(), c.channels == 2, n, ourBlock.getWritePointer (0),
                               ourBlock.getWritePointer (c.channels - 1));
            ours->endBlock();

            for (int ch = 0; ch < c.channels; ++ch)
                totalMismatches += mismatches (block.getReadPointer (ch), ourBlock.getReadPointer (ch), n);
        }

        position += n;
    }

    EXPECT_EQ (totalMismatches, 0) << blocks << " blocks";
}

INSTANTIATE_TEST_SUITE_P (Signals, SaturationOversamplerBits, testing::ValuesIn (allCases()), caseName);

TEST (SaturationOversampler, ClearStatesAndResetFollowJuce)
{
    PolyphaseOversampler oversampler;
    EXPECT_TRUE (oversampler.upIsClear());
    EXPECT_TRUE (oversampler.downIsClear());

    // One host sample becomes 32 oversampled ones, so these hold exactly one call's output.
    std::vector<float> left (32), right (32);
    const float one = 1.0f, zero = 0.0f, minusZero = -0.0f;

    // +0 in leaves the states at +0; -0 does not (the states turn -0, which the next stage sees).
    oversampler.processUp (&zero, &zero, true, 1, left.data(), right.data());
    EXPECT_TRUE (oversampler.upIsClear());
    oversampler.processUp (&minusZero, &minusZero, true, 1, left.data(), right.data());
    EXPECT_FALSE (oversampler.upIsClear());
    // Without this reset the states left by -0 would already make the next upIsClear() false, and
    // the check after the 1.0 input would prove nothing.
    oversampler.reset();

    oversampler.processUp (&one, &one, false, 1, left.data(), right.data());
    EXPECT_FALSE (oversampler.upIsClear());
    // The two directions keep separate states: going up has not touched the down filters.
    EXPECT_TRUE (oversampler.downIsClear());
    float out = 0.0f;
    // In mono the right output is not written, so it may be null.
    oversampler.processDown (left.data(), right.data(), false, 1, &out, nullptr);
    EXPECT_FALSE (oversampler.downIsClear());
    oversampler.reset();
    EXPECT_TRUE (oversampler.upIsClear());
    EXPECT_TRUE (oversampler.downIsClear());
}

namespace
{
struct ConstantCase
{
    float k;           // the constant at every oversampled sample
    float before;      // amplitude of the noise through the filters first
    int callSamples;   // host samples per call
    // endBlock() runs only when a call ends on a multiple of this. Calls of 17 with 100 reach one
    // at 1700 and at the shortened last call, 3000; with 4096 none is reached within the 3000
    // samples.
    int blockEnd;      // host samples between endBlock() calls
    bool stereo;
};

class ConstantDown : public testing::TestWithParam<ConstantCase>
{
};
}   // namespace

// processDownConstant against processDown of a buffer that holds the constant, from the states that
// noise leaves behind, with block ends in between: the same outputs and the same states after, whether
// the run stepped, found a fixed point or a cycle, or came from the cache.
TEST_P (ConstantDown, EqualsProcessDownOfTheConstant)
{
    const auto c = GetParam();
    constexpr int factor = PolyphaseOversampler::factor, total = 3000, noiseSamples = 64;
    auto stepped = std::make_unique<PolyphaseOversampler>(), skipped = std::make_unique<PolyphaseOversampler>();
    juce::Random random (17);
    std::vector<float> noiseLeft (noiseSamples * factor), noiseRight (noiseSamples * factor), out (2 * noiseSamples);

    for (size_t i = 0; i < noiseLeft.size(); ++i)
    {
        // An amplitude of 0 still gives zeros of both signs, because 0 times a negative number is
        // -0.
        noiseLeft[i] = c.before * (2.0f * random.nextFloat() - 1.0f);
        noiseRight[i] = c.before * (2.0f * random.nextFloat() - 1.0f);
    }

    // Both objects must see the same noise, or they would not start the constant from equal
    // states.
    for (auto* o : { stepped.get(), skipped.get() })
        o->processDown (noiseLeft.data(), noiseRight.data(), c.stereo, noiseSamples, out.data(),
                        out.data() + noiseSamples);

    const std::vector<float> constant (static_cast<size_t> (c.callSamples * factor), c.k);
    // Left outputs fill the first half and right outputs the second, so right sample i is at total
    // + i.
    std::vector<float> a (2 * total), b (2 * total);

    for (int start = 0; start < total; start += c.callSamples)
    {
        // The last call may be shorter: in calls of 64, 46 of them cover 2944 samples and 56
        // remain.
        const auto n = std::min (c.callSamples, total - start);
        stepped->processDown (constant.data(), constant.data(), c.stereo, n, a.data() + start,
                              a.data() + total + start);
        skipped->processDownConstant (c.k, c.stereo, n, b.data() + start, b.data() + total + start);

        if ((start + n) % c.blockEnd == 0)
        {
            stepped->endBlock();
            skipped->endBlock();
        }
    }

    int mismatches = 0;

    // Mono cases compare the left half only.
    for (size_t i = 0; i < (c.stereo ? a.size() : a.size() / 2); ++i)
        mismatches += tarvo::test::bitsOf (a[i]) != tarvo::test::bitsOf (b[i]) ? 1 : 0;

    EXPECT_EQ (mismatches, 0);

    // The states after: the same noise through both gives the same bits.
    std::vector<float> afterA (2 * noiseSamples), afterB (2 * noiseSamples);
    // The states are not compared directly. Any later output depends on them, so equal noise in
    // and equal bits out stand for equal states.
    stepped->processDown (noiseLeft.data(), noiseRight.data(), c.stereo, noiseSamples, afterA.data(),
                          afterA.data() + noiseSamples);
    skipped->processDown (noiseLeft.data(), noiseRight.data(), c.stereo, noiseSamples, afterB.data(),
                          afterB.data() + noiseSamples);

    for (size_t i = 0; i < (c.stereo ? afterA.size() : afterA.size() / 2); ++i)
        ASSERT_EQ (tarvo::test::bitsOf (afterA[i]), tarvo::test::bitsOf (afterB[i])) << "state differs, output " << i;
}

// The cases vary the size and sign of the constant, the starting noise, the call length and the
// block ends. Names come from the index alone, so inserting a case renumbers those after it.
INSTANTIATE_TEST_SUITE_P (
    Runs, ConstantDown,
    testing::Values (ConstantCase{ 8.386e-9f, 0.5f, 64, 512, true }, ConstantCase{ 8.386e-9f, 0.5f, 64, 512, false },
                     ConstantCase{ 1.0e-8f, 1.0e-8f, 64, 4096, true }, ConstantCase{ 0.25f, 0.5f, 64, 512, true },
                     ConstantCase{ -0.3f, 0.0f, 17, 100, true }, ConstantCase{ 0.0f, 1.0e-3f, 64, 512, true },
                     ConstantCase{ -0.0f, 0.0f, 64, 512, false }, ConstantCase{ 3.0e-9f, 2.0f, 5, 64, true },
                     ConstantCase{ 1.0e30f, 1.0f, 64, 640, true }, ConstantCase{ 6.0e-9f, 0.5f, 3000, 3000, true }),
    [] (const testing::TestParamInfo<ConstantCase>& caseInfo) { return "Case" + std::to_string (caseInfo.index); });
