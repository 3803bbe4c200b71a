// The checks that the guarded copy of JUCE's VST3 wrapper calls (source/vst3/Vst3WrapperGuards.h), each on
// its own, with the same headers in front of it as in the wrapper. WrapperGuardVst3Tests.cpp drives the
// same checks through the built bundle.

#include <gtest/gtest.h>

// As in the wrapper: the X headers too, which JUCE's private message thread (juce_LinuxMessageThread.h) needs.
// Compiled without the precompiled header, which has JUCE's GUI headers without them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_processors/juce_audio_processors.h>

// The macro limits the JUCE header to the VST3 SDK's declarations; it is undefined again right
// after, so that no later include is affected by it.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include "support/StateBlob.h"
#include "support/StubProcessor.h"
#include "vst3/Vst3WrapperGuards.h"

#include <limits>
#include <stdexcept>
#include <vector>

using tarvo::Vst3WrapperGuards;
using namespace Steinberg;

namespace
{
// The check edits its argument in place and returns whether the value may be used at all. Each
// case runs through it as a double and as a float, since both types are accepted.
TEST (Vst3WrapperGuards, NormalisedValuesAreLimitedAndNotANumberIsRefused)
{
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double value;
        bool kept;
        // Compared only when kept is true, so the 0.0 in the NaN row is never looked at.
        double limited;
    };
    // An infinity still has a nearest end of the range, so inf becomes 1.0 just as 7.0 does, and
    // -inf becomes 0.0. NaN has no nearest end and is the one value refused.
    const Case cases[] = { { 0.25, true, 0.25 }, { 0.0, true, 0.0 },
                           { 1.0, true, 1.0 },   { -0.5, true, 0.0 },
                           { 7.0, true, 1.0 },   { inf, true, 1.0 },
                           { -inf, true, 0.0 },  { std::numeric_limits<double>::quiet_NaN(), false, 0.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // Working copies, because the check writes to what it is given and the table is const.
        auto asDouble = c.value;
        auto asFloat = (float) c.value;
        EXPECT_EQ (Vst3WrapperGuards::limitToNormalised (asDouble), c.kept);
        EXPECT_EQ (Vst3WrapperGuards::limitToNormalised (asFloat), c.kept);
        if (c.kept)
        {
            EXPECT_EQ (asDouble, c.limited);
            EXPECT_EQ (asFloat, (float) c.limited);
        }
    }
}

// The counts must match what the processor has, and each side with a non-zero count needs an array
// behind it.
TEST (Vst3WrapperGuards, BusArrangementsFitTheProcessorsBusesWithTheirArrays)
{
    const tarvo::test::StubProcessor processor;   // one input and one output bus
    // Two real entries, so that a count of two stays inside the array and only the number of buses
    // can be the reason for a refusal.
    Vst::SpeakerArrangement two[] = { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo };
    struct Case
    {
        const char* what;
        Vst::SpeakerArrangement* inputs;
        int32 numIns;
        Vst::SpeakerArrangement* outputs;
        int32 numOuts;
        bool fits;
    };
    // One side may be left out, even with a null array, because a count of 0 reads nothing from
    // it. Leaving out both sides does not fit, and neither does a count of 1 with a null array.
    const Case cases[] = {
        { "one each way", two, 1, two, 1, true },
        { "an input only", two, 1, nullptr, 0, true },
        { "an output only", nullptr, 0, two, 1, true },
        { "two inputs", two, 2, two, 1, false },
        { "two outputs", two, 1, two, 2, false },
        { "no bus", two, 0, two, 0, false },
        { "a negative input count", two, -1, two, 1, false },
        { "a negative output count", two, 1, two, -1, false },
        { "no input array", nullptr, 1, two, 1, false },
        { "no output array", two, 1, nullptr, 1, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Vst3WrapperGuards::busArrangementsFit (processor, c.inputs, c.numIns, c.outputs, c.numOuts), c.fits)
            << c.what;
}

TEST (Vst3WrapperGuards, ParameterInfoIsAskedForOnlyInsideTheList)
{
    // With a list of 3, the valid indices are 0 to 2; -1 and 3 are their direct neighbours
    // outside, and the largest int32 is as far out as an index can get.
    for (const int32 index : { -1, 0, 2, 3, std::numeric_limits<int32>::max() })
    {
        bool asked = false;
        // The callback takes the place of the real lookup. Its result is passed on for an index
        // inside the list; outside, it must not run and the guard answers by itself.
        const auto result = Vst3WrapperGuards::parameterInfoInside (index, 3,
                                                                    [&]
                                                                    {
                                                                        asked = true;
                                                                        return kResultOk;
                                                                    });
        const auto inside = index >= 0 && index < 3;
        EXPECT_EQ (asked, inside) << index;
        EXPECT_EQ (result, inside ? kResultOk : kInvalidArgument) << index;
    }
}

// The guard sits between the host's request and the real setup call, which it makes at most once
// and whose exceptions it turns into a result code.
TEST (Vst3WrapperGuards, OnlyUsableSetupsAreSetUpAndThrowingIsARefusal)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double sampleRate;
        int32 blockSize;
        bool usable;
    };
    // Each refused row has one bad value beside a good one, so the refusal can only come from that
    // value.
    const Case cases[] = {
        { 48000.0, 512, true }, { 0.0, 512, false }, { nan, 512, false }, { 48000.0, 0, false }, { 48000.0, -1, false }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + juce::String (c.blockSize));
        // ProcessSetup takes the block size before the sample rate, the reverse of the order in
        // Case.
        Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, c.blockSize, c.sampleRate };
        int calls = 0;
        EXPECT_EQ (Vst3WrapperGuards::setupUsableOnly (setup,
                                                       [&] (Vst::ProcessSetup& passed)
                                                       {
                                                           ++calls;
                                                           // The same object must arrive, not a copy, so that
                                                           // the callee works on the host's own setup.
                                                           EXPECT_EQ (&passed, &setup);
                                                           return kResultOk;
                                                       }),
                   c.usable ? kResultOk : kResultFalse);
        // The result code alone would not show whether an unusable setup had already reached the
        // callee before being refused.
        EXPECT_EQ (calls, c.usable ? 1 : 0);
    }

    // A usable setup, so that the callback is reached and the exception is what causes the
    // refusal. The lambda names its return type because a body that only throws would deduce void.
    Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
    EXPECT_EQ (
        Vst3WrapperGuards::setupUsableOnly (setup, [] (Vst::ProcessSetup&) -> tresult { throw std::bad_alloc(); }),
        kResultFalse);
}

TEST (Vst3WrapperGuards, ARestartIsAskedForOnlyWithAProcessor)
{
    // On the message thread, as the controller's setComponentState is called. (From another thread the check
    // looks at the plug-in's private message thread, which a test process must not start.)
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    // Records each request in place of the real restart call; the guard accepts any type with a
    // suitable restart member.
    struct Restarter
    {
        std::vector<int32> flags;
        void restart (int32 newFlags) { flags.push_back (newFlags); }
    };
    const tarvo::test::StubProcessor processor;
    Restarter restarter;
    // The call without a processor comes first, so the single entry expected at the end also
    // proves that it left nothing behind. On this thread the restart has to happen before the
    // guard returns.
    Vst3WrapperGuards::restartFromMessageQueue (nullptr, restarter, Vst::kParamValuesChanged);
    EXPECT_TRUE (restarter.flags.empty());
    Vst3WrapperGuards::restartFromMessageQueue (&processor, restarter, Vst::kParamValuesChanged);
    EXPECT_EQ (restarter.flags, std::vector<int32>{ Vst::kParamValuesChanged });
}

TEST (Vst3WrapperGuards, AStateReachesTheLoaderAsTheSameBytesFromTheStart)
{
    // The processor's own blob handed over bare (read as a chunk), and a "VstW" header whose length points
    // far outside the 12 bytes.
    const auto intact = tarvo::test::blobOf ("<PluginState drive=\"0.5\"/>");
    const char header[] = { 'V', 's', 't', 'W', 0x7f, 0, 0, 8, 0, 0, 0, 1 };
    // A plain char array has no terminating zero, so sizeof gives exactly the 12 bytes.
    const juce::MemoryBlock damaged (header, sizeof (header));

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool loaded;
    };
    const Case cases[] = { { "an intact state", intact, true },
                           { "a header length pointing outside", damaged, false },
                           { "an empty stream", {}, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MemoryStream stream;
        // With the position at the end, a loader reading from there would get nothing; the guard
        // has to supply the data from its beginning. The cast is needed because write takes a
        // non-const pointer.
        stream.write (const_cast<void*> (c.bytes.getData()), (int32) c.bytes.getSize(), nullptr);   // left at its end
        juce::MemoryBlock seen;
        const auto result = Vst3WrapperGuards::loadCheckedState (
            &stream,
            [&] (IBStream* checked)
            {
                char buffer[64];
                int32 numRead = 0;
                // The end of the data can be reported as kResultOk with zero bytes read, so the
                // count is tested too; otherwise the loop would not end.
                while (checked->read (buffer, sizeof (buffer), &numRead) == kResultOk && numRead > 0)
                    seen.append (buffer, (size_t) numRead);
                // The loader itself never refuses, so a kResultFalse below comes from the guard.
                return kResultOk;
            });
        EXPECT_EQ (result, c.loaded ? kResultOk : kResultFalse);
        // For a refused state the loader must not have received a single byte, not even the part
        // before the damage.
        EXPECT_EQ (seen, c.loaded ? c.bytes : juce::MemoryBlock());
    }

    // A missing stream gets a different code from a stream whose content is refused.
    EXPECT_EQ (Vst3WrapperGuards::loadCheckedState (nullptr, [] (IBStream*) { return kResultOk; }), kInvalidArgument);
}

TEST (Vst3WrapperGuards, BlocksLongerThanPreparedAreProcessedInSlicesOfThePreparedSize)
{
    constexpr int32 prepared = 64;
    struct Case
    {
        int32 numSamples;
        std::vector<int32> slices;   // empty: the caller processes the block itself
    };
    // A block of exactly 64 is left whole, 65 becomes 64 and 1, and 192 becomes three slices of 64
    // with no empty one after them.
    const Case cases[] = {
        { 0, {} }, { 1, {} }, { prepared, {} }, { prepared + 1, { prepared, 1 } }, { 3 * prepared, { 64, 64, 64 } }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numSamples);
        // The extra sample keeps the vectors non-empty, and so their data pointers usable, in the
        // case of 0 samples.
        std::vector<float> left ((size_t) c.numSamples + 1), right ((size_t) c.numSamples + 1);
        float* inChannels[] = { left.data(), right.data() };
        // The same memory as the inputs, as when a host processes in place.
        float* outChannels[] = { left.data(), right.data() };
        Vst::AudioBusBuffers input{}, output{};
        input.numChannels = output.numChannels = 2;
        input.channelBuffers32 = inChannels;
        output.channelBuffers32 = outChannels;
        Vst::ProcessData data{};
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = c.numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;

        std::vector<int32> slices;
        int32 offset = 0;
        // The float type has to agree with kSample32 and the channelBuffers32 pointers set above.
        const auto sliced = Vst3WrapperGuards::processInSlices<float> (
            data, prepared,
            [&] (Vst::ProcessData& slice)
            {
                slices.push_back (slice.numSamples);
                // Each slice's channels start where it starts in the block.
                EXPECT_EQ (slice.inputs[0].channelBuffers32[1], right.data() + offset);
                EXPECT_EQ (slice.outputs[0].channelBuffers32[0], left.data() + offset);
                // Advanced only after the checks, so they see the slice's own start: for 65
                // samples, 0 and then 64.
                offset += slice.numSamples;
            });
        // False tells the caller that nothing has been processed yet; the empty list expected
        // below confirms that the callback did not run in that case.
        EXPECT_EQ (sliced, ! c.slices.empty());
        EXPECT_EQ (slices, c.slices);
    }
}
}   // namespace
