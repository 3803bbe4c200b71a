#include <gtest/gtest.h>

#include "HostSetupLimits.h"
#include "host/Vst3TestHost.h"
#include "state/ExoAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/SignalChecks.h"
#include "support/StateBlob.h"
#include "support/Watchdog.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>

// What a damaged project or a careless host hands the built VST3 through the raw VST3 interfaces: every
// corruption of a saved component state, blocks longer than prepared, parameter indices outside the list,
// values outside 0..1 and more buses than there are. The plug-in answers each with a refusal or a clean
// result and keeps playing finite audio; run under AddressSanitizer, a read outside the data fails too.

using namespace Steinberg;
using tarvo::test::countBadSamples;
using tarvo::test::ParameterChanges;
using tarvo::test::StreamingSignal;
using tarvo::test::toJuceString;
using tarvo::test::Vst3Module;
using tarvo::test::Vst3Plugin;

namespace
{
// The wrapper's "VstW" header and the VST2 bank header in front of the processor's own blob.
constexpr auto frameSize = tarvo::test::vst3WrapperHeaderSize + tarvo::test::vst2BankHeaderSize;
constexpr double rate = 48000.0;
constexpr int smallBlock = 16;   // one block after every load: small, so that thousands of loads stay quick

class WrapperGuardVst3 : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        module = std::make_unique<Vst3Module> (juce::File (TARVO_VST3_BUNDLE));
        if (! module->isLoaded())
            return;

        // One saved state with values away from the defaults, made once for the suite.
        Vst3Plugin source (*module);
        if (! source.isValid() || ! source.prepare (rate, smallBlock))
            return;
        ParameterChanges changes;
        for (const auto& info : source.getParameterInfos())
        {
            const auto title = toJuceString (info.title);
            if (title == "Amount")
                changes.add (info.id, 0, 0.7);
            else if (title == "Type")
                changes.add (info.id, 0, 5.0 / 24.0);
        }
        juce::AudioBuffer<float> buffer (2, smallBlock);
        buffer.clear();
        source.process (buffer, smallBlock, &changes);
        saved = source.getComponentState();
    }

    static void TearDownTestSuite()
    {
        saved.reset();
        module.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE (module->isLoaded()) << module->getError();
        ASSERT_GT (saved.getSize(), frameSize + tarvo::test::blobFrameSize);
        plugin = std::make_unique<Vst3Plugin> (*module);
        ASSERT_TRUE (plugin->isValid()) << plugin->getError();
        ASSERT_TRUE (plugin->prepare (rate, smallBlock));
    }

    std::map<Vst::ParamID, double> controllerValues() const
    {
        std::map<Vst::ParamID, double> values;
        for (const auto& info : plugin->getParameterInfos())
            values[info.id] = plugin->controller->getParamNormalized (info.id);
        return values;
    }

    /** Loads the bytes the way a host opens a project; a refused state must leave every value as it was,
        an accepted one values inside 0..1; then one block must come out finite. Returns whether the state
        was accepted. */
    bool loadAndPlay (const juce::MemoryBlock& state)
    {
        const auto before = controllerValues();
        const auto accepted = plugin->restoreState (state);
        const auto after = controllerValues();
        if (! accepted)
        {
            EXPECT_EQ (after, before);
        }
        for (const auto& [id, value] : after)
            EXPECT_TRUE (value >= 0.0 && value <= 1.0) << id << ": " << value;

        signal.fill (block, smallBlock);
        EXPECT_EQ (plugin->process (block, smallBlock), kResultTrue);
        EXPECT_EQ (countBadSamples (block, smallBlock), 0);
        return accepted;
    }

    static inline std::unique_ptr<Vst3Module> module;
    static inline juce::MemoryBlock saved;
    std::unique_ptr<Vst3Plugin> plugin;
    StreamingSignal signal{ rate };
    juce::AudioBuffer<float> block{ 2, smallBlock };
};

TEST_F (WrapperGuardVst3, AnIntactStateRestoresBitForBit)
{
    ASSERT_TRUE (loadAndPlay (saved));
    EXPECT_EQ (plugin->getComponentState(), saved);

    // Also after the plug-in has refused a damaged one.
    auto damaged = saved;
    damaged[5] = (char) 0x7f;   // the "VstW" header length
    EXPECT_FALSE (loadAndPlay (damaged));
    ASSERT_TRUE (loadAndPlay (saved));
    EXPECT_EQ (plugin->getComponentState(), saved);
}

// The test owns the stream; it never dies through the interfaces' destructors (see Vst3TestHost.h).
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")
/** A host's stream that knows its size (ISizeableStream) and whose reads return at most a few bytes each, as
    IBStream allows. */
class ShortReadStream : public MemoryStream, public ISizeableStream
{
public:
    static constexpr Steinberg::int32 maxRead = 64;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (queried, ISizeableStream::iid))
        {
            addRef();
            *obj = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }
        return MemoryStream::queryInterface (queried, obj);
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return MemoryStream::addRef(); }
    Steinberg::uint32 PLUGIN_API release() override { return MemoryStream::release(); }

    tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        return MemoryStream::read (buffer, std::min (numBytes, maxRead), numBytesRead);
    }
    tresult PLUGIN_API getStreamSize (Steinberg::int64& streamSize) override
    {
        streamSize = getSize();
        return kResultOk;
    }
    tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return kNotImplemented; }
};
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

TEST_F (WrapperGuardVst3, AStateReadInShortPiecesLoadsAsTheWholeState)
{
    // JUCE's reader of a stream that knows its size writes every read over the start of its block: the bytes
    // reach it as the one block the guard read and checked, not from the host's stream a second time.
    ASSERT_GT (saved.getSize(), (size_t) ShortReadStream::maxRead * 4);
    ShortReadStream stream;
    stream.write (const_cast<void*> (saved.getData()), (Steinberg::int32) saved.getSize(), nullptr);
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ (plugin->component->setState (&stream), kResultOk);
    EXPECT_EQ (plugin->getComponentState(), saved);
}

TEST_F (WrapperGuardVst3, EverySingleBitFlipIsLoadedOrRefusedWithoutHarm)
{
    int refused = 0;
    for (size_t bit = 0; bit < saved.getSize() * 8; ++bit)
    {
        SCOPED_TRACE ("bit " + std::to_string (bit));
        auto flipped = saved;
        flipped[bit / 8] = (char) (flipped[bit / 8] ^ (1 << (bit % 8)));
        refused += loadAndPlay (flipped) ? 0 : 1;
        if (HasFailure())
            break;
    }
    // The length fields of the frame and of the private data: a flip there makes most of them point outside.
    EXPECT_GT (refused, 0);
    std::cout << refused << " of " << saved.getSize() * 8 << " flipped states refused\n";
}

TEST_F (WrapperGuardVst3, EveryTruncationIsLoadedOrRefusedWithoutHarm)
{
    for (size_t size = 0; size < saved.getSize(); ++size)
    {
        SCOPED_TRACE ("first " + std::to_string (size) + " bytes");
        loadAndPlay (juce::MemoryBlock (saved.getData(), size));
        if (HasFailure())
            break;
    }
}

TEST_F (WrapperGuardVst3, RandomCorruptionIsLoadedOrRefusedWithoutHarm)
{
    juce::Random random (16);
    for (int round = 0; round < 1500; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto damaged = saved;
        const int bytes = 2 + random.nextInt (24);
        for (int i = 0; i < bytes; ++i)
        {
            // Half the damage lands in the frame and the private data, where the length fields are.
            const auto size = (int) damaged.getSize();
            const auto at = random.nextBool() ? random.nextInt (size)
                                              : (random.nextBool() ? random.nextInt ((int) frameSize)
                                                                   : size - 1 - random.nextInt (60));
            damaged[(size_t) at] = (char) random.nextInt (256);
        }
        if (round % 4 == 0)
            damaged.setSize ((size_t) random.nextInt ((int) damaged.getSize()));
        loadAndPlay (damaged);
        if (HasFailure())
            break;
    }

    // Frames that lie about every length at once, and states that are only noise.
    for (int round = 0; round < 200; ++round)
    {
        juce::MemoryBlock noise ((size_t) random.nextInt (700));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        if (noise.getSize() >= 4 && round % 2 == 0)
            noise.copyFrom (round % 4 == 0 ? "VstW" : "CcnK", 0, 4);
        loadAndPlay (noise);
    }

    ASSERT_TRUE (loadAndPlay (saved));
    EXPECT_EQ (plugin->getComponentState(), saved);
}

// The private data at the end of the chunk is a JUCE ValueTree whose counts the wrapper trusts: counts
// larger than the data make it allocate or loop for ever. Each case replaces JUCE's 29 bytes.
TEST_F (WrapperGuardVst3, PrivateDataWithHostileCountsIsRefused)
{
    constexpr size_t suffix = 8 + 15;   // the private data's length, then "JUCEPrivateData"
    const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (saved.begin() + saved.getSize() - suffix);
    ASSERT_EQ (privateSize, 29u);
    const auto privateStart = saved.getSize() - suffix - privateSize;

    const auto withPrivateData = [&] (const std::vector<juce::uint8>& tree)
    {
        juce::MemoryBlock state (saved.getData(), privateStart);
        state.append (tree.data(), tree.size());
        const auto size = juce::ByteOrder::swapIfBigEndian ((juce::uint64) tree.size());
        state.append (&size, 8);
        state.append ("JUCEPrivateData", 15);
        // The bank's chunk size and total size follow the new length.
        const auto chunk = (juce::uint32) (state.getSize() - frameSize);
        for (auto [offset, value] : { std::pair{ 16 + 156, chunk }, { 16 + 4, chunk + 152 } })
        {
            const auto bigEndian = juce::ByteOrder::swapIfLittleEndian (value);
            state.copyFrom (&bigEndian, (size_t) offset, 4);
        }
        return state;
    };

    const std::vector<juce::uint8> type{ 'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D', 'a', 't', 'a', 0 };
    const auto tree = [&] (std::vector<juce::uint8> rest)
    {
        auto bytes = type;
        bytes.insert (bytes.end(), rest.begin(), rest.end());
        return bytes;
    };
    const std::vector<juce::uint8> bypassProperty{ 'B', 'y', 'p', 'a', 's', 's', 0 };

    // JUCE's own bytes load (bypass off), so the construction above is right.
    auto own = bypassProperty;   // one property "Bypass" = false (a var of 1 byte), no children
    own.insert (own.begin(), { 1, 1 });
    own.insert (own.end(), { 1, 1, 3, 0 });
    ASSERT_TRUE (loadAndPlay (withPrivateData (tree (own))));
    EXPECT_EQ (plugin->getComponentState(), saved);

    const std::vector<std::vector<juce::uint8>> hostile{
        tree ({ 4, 0xff, 0xff, 0xff, 0x7f }),                          // 2^31 - 1 properties
        tree ({ 0, 4, 0xff, 0xff, 0xff, 0x7f }),                       // 2^31 - 1 children reserved
        tree ({ 1, 1, 'x', 0, 4, 0, 0, 0, 0x70, 8, 0 }),               // a binary value of 1.8 GB
        tree ({ 1, 1, 'x', 0, 1, 2, 7, 4, 0xff, 0xff, 0xff, 0x7f }),   // an array of 2^31 - 1 elements
    };
    for (const auto& bytes : hostile)
        EXPECT_FALSE (loadAndPlay (withPrivateData (bytes)));

    // Counts the data can hold, but each byte would become an object of tens of bytes: a million array
    // values (40 MB for 1 MB), a quarter of a million child trees (40 MB for 1 MB). A megabyte of binary
    // data makes a megabyte, and loads.
    constexpr juce::uint8 million[] = { 4, 0x00, 0x00, 0x10, 0x00 }, quarterMillion[] = { 4, 0x00, 0x00, 0x04, 0x00 };
    auto values = tree ({ 1, 1, 'x', 0, 1, 1, 7 });
    values.insert (values.end(), std::begin (million), std::end (million));
    values.resize (values.size() + (1u << 20), 0);   // each a var of no bytes
    values.push_back (0);                            // no children
    auto children = tree ({ 0 });
    children.insert (children.end(), std::begin (quarterMillion), std::end (quarterMillion));
    for (int i = 0; i < (1 << 18); ++i)
        children.insert (children.end(), { 'a', 0, 0, 0 });   // type "a", no properties, no children
    auto binary = tree ({ 1, 1, 'x', 0, 4, 0x01, 0x00, 0x10, 0x00, 8 });
    binary.resize (binary.size() + (1u << 20), 0x5a);
    binary.push_back (0);
    {
        const tarvo::test::Watchdog watchdog ("private data out of proportion to its size");
        EXPECT_FALSE (loadAndPlay (withPrivateData (values)));
        EXPECT_FALSE (loadAndPlay (withPrivateData (children)));
        EXPECT_TRUE (loadAndPlay (withPrivateData (binary)));
    }

    // Children nested far deeper than any state: the reader recurses once per level.
    std::vector<juce::uint8> deep;
    for (int level = 0; level < 5000; ++level)
        deep.insert (deep.end(), { 'a', 0, 0, 1, 1 });
    EXPECT_FALSE (loadAndPlay (withPrivateData (deep)));

    ASSERT_TRUE (loadAndPlay (saved));
    EXPECT_EQ (plugin->getComponentState(), saved);
}

// Some hosts hand over a whole ".vstpreset" file: a header, the component chunk, and a chunk list at the
// offset in the header whose "Comp" entry gives the chunk's offset and size.
TEST_F (WrapperGuardVst3, PresetFilesLoadAndPresetFilesPointingOutsideAreRefused)
{
    const auto preset =
        [&] (juce::uint32 listOffset, juce::int32 entryCount, juce::int64 chunkOffset, juce::int64 chunkSize)
    {
        juce::MemoryOutputStream out;
        out.write ("VST3", 4);
        out.writeInt (1);
        out.writeRepeatedByte ('0', 32);   // the class id as text
        out.writeInt ((int) listOffset);
        out.writeInt (0);
        out.write (saved.getData(), saved.getSize());
        out.write ("List", 4);
        out.writeInt (entryCount);
        out.write ("Comp", 4);
        out.writeInt64 (chunkOffset);
        out.writeInt64 (chunkSize);
        return out.getMemoryBlock();
    };
    const auto list = (juce::uint32) (48 + saved.getSize());
    const auto size = (juce::int64) saved.getSize();

    ASSERT_TRUE (loadAndPlay (preset (list, 1, 48, size)));
    EXPECT_EQ (plugin->getComponentState(), saved);

    for (const auto& damaged : { preset (list + 1000, 1, 48, size), preset (0xfffffff0u, 1, 48, size),
                                 preset (list, 1, -16, size + 64), preset (list, 1, 48 + size - 8, 8) })
        EXPECT_FALSE (loadAndPlay (damaged));

    // Lengths the wrapper itself rejects: it then reads the whole file as one chunk, which holds no
    // settings of the plug-in's.
    for (const auto& other : { preset (list, 1, 48, size + 1000), preset (list, 0x7fffffff, 48, size) })
        loadAndPlay (other);
}

//==============================================================================
// Processing

TEST_F (WrapperGuardVst3, BlocksLongerThanPreparedComeOutAsIfSlicedToThePreparedSize)
{
    constexpr int prepared = 64;
    auto sliced = std::make_unique<Vst3Plugin> (*module);
    ASSERT_TRUE (sliced->isValid());
    for (auto* p : { plugin.get(), sliced.get() })
    {
        ASSERT_TRUE (p->restoreState (saved));
        ASSERT_TRUE (p->prepare (rate, prepared));
    }

    StreamingSignal a (rate, 0.8f), b (rate, 0.8f);
    for (int size : { prepared + 1, 2 * prepared, 1000, 4096, prepared, 3 })
    {
        SCOPED_TRACE (size);
        juce::AudioBuffer<float> whole (2, size), parts (2, size);
        a.fill (whole, size);
        b.fill (parts, size);
        for (bool inPlace : { true, false })
        {
            ASSERT_EQ (plugin->process (whole, size, nullptr, inPlace), kResultTrue);
            for (int offset = 0; offset < size; offset += prepared)
            {
                const int n = juce::jmin (prepared, size - offset);
                juce::AudioBuffer<float> view (parts.getArrayOfWritePointers(), 2, offset, n);
                ASSERT_EQ (sliced->process (view, n, nullptr, inPlace), kResultTrue);
            }
            EXPECT_EQ (countBadSamples (whole, size), 0);
            EXPECT_EQ (tarvo::test::maxDifference (whole, parts, size), 0.0f);
        }
    }
}

TEST_F (WrapperGuardVst3, ProcessingAllocatesNothing)
{
    // The host's side of the call is built first: only the plug-in's process() is counted.
    float* channels[] = { block.getWritePointer (0), block.getWritePointer (1) };
    Vst::AudioBusBuffers input{}, output{};
    input.numChannels = output.numChannels = 2;
    input.channelBuffers32 = output.channelBuffers32 = channels;
    Vst::ProcessData data{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = smallBlock;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    data.outputParameterChanges = &plugin->outputChanges;

    size_t allocations = 0;
    for (int i = 0; i < 20; ++i)
    {
        signal.fill (block, smallBlock);
        plugin->outputChanges.clear();
        const tarvo::test::AllocationCounter counter;
        ASSERT_EQ (plugin->processor->process (data), kResultTrue);
        if (i >= 4)   // after the first blocks have reported the restored values to the host
            allocations += counter.getCount();
    }
    EXPECT_EQ (countBadSamples (block, smallBlock), 0);
    EXPECT_EQ (allocations, 0u);
}

//==============================================================================
// Parameters and buses

TEST_F (WrapperGuardVst3, ParameterIndicesOutsideTheListAreAnError)
{
    const auto count = plugin->controller->getParameterCount();
    ASSERT_GT (count, 0);
    for (int32 index : { -1, count, count + 1, std::numeric_limits<int32>::max(), std::numeric_limits<int32>::min() })
    {
        SCOPED_TRACE (index);
        Vst::ParameterInfo info{};
        EXPECT_NE (plugin->controller->getParameterInfo (index, info), kResultTrue);
    }
    Vst::ParameterInfo info{};
    EXPECT_EQ (plugin->controller->getParameterInfo (count - 1, info), kResultTrue);
}

TEST_F (WrapperGuardVst3, ValuesOutsideZeroToOneAreLimitedAndNotANumberIsIgnored)
{
    Vst::ParamID amount = 0, type = 0;
    for (const auto& info : plugin->getParameterInfos())
    {
        if (toJuceString (info.title) == "Amount")
            amount = info.id;
        else if (toJuceString (info.title) == "Type")
            type = info.id;
    }

    const auto savedDocument = [&]
    {
        const auto state = plugin->getComponentState();
        const auto* chunk = state.begin() + frameSize;
        return morvish::ExoAudioProcessor::parseStateBlob (chunk,
                                                           (int) juce::ByteOrder::littleEndianInt (chunk + 4) + 9);
    };

    struct Case
    {
        double amount, type, wantedAmount, wantedType;
    };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { 1.7, -0.5, 1.0, 0.0 }, { 0.25, 0.5, 0.25, 0.5 }, { -3.0, 9.0, 0.0, 1.0 },
        { nan, 0.5, 0.0, 0.5 },  { 0.4, nan, 0.4, 0.5 },   { inf, -inf, 1.0, 0.0 },
    };
    for (const bool throughProcess : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (throughProcess ? "process: " : "controller: ") + juce::String (c.amount) +
                          ", " + juce::String (c.type));
            if (throughProcess)
            {
                ParameterChanges changes;
                changes.add (amount, 0, c.amount);
                changes.add (type, 0, c.type);
                signal.fill (block, smallBlock);
                ASSERT_EQ (plugin->process (block, smallBlock, &changes), kResultTrue);
                EXPECT_EQ (countBadSamples (block, smallBlock), 0);
            }
            else
            {
                // The controller hands the values to the processor and keeps them for the host to read.
                plugin->controller->setParamNormalized (amount, c.amount);
                plugin->controller->setParamNormalized (type, c.type);
                EXPECT_NEAR (plugin->controller->getParamNormalized (amount), c.wantedAmount, 1e-7);
                EXPECT_NEAR (plugin->controller->getParamNormalized (type), c.wantedType, 1e-7);
            }

            // What the processor took is what it saves.
            const auto document = savedDocument();
            ASSERT_NE (document, nullptr);
            EXPECT_NEAR (document->getDoubleAttribute ("drive"), c.wantedAmount, 1e-7);
            EXPECT_NEAR (document->getDoubleAttribute ("type"), c.wantedType, 1e-7);
        }
    }
}

TEST_F (WrapperGuardVst3, MoreBusesThanThereAreOrMissingArraysAreRefused)
{
    plugin->release();
    using namespace Vst::SpeakerArr;
    Vst::SpeakerArrangement two[] = { kMono, kMono };
    struct Request
    {
        const char* what;
        Vst::SpeakerArrangement* inputs;
        Steinberg::int32 numIns;
        Vst::SpeakerArrangement* outputs;
        Steinberg::int32 numOuts;
    };
    // The plug-in has one input and one output bus. JUCE's own test answers kResultOk for more buses on
    // either side, so each side's excess is asked for alone as well as together.
    const Request refused[] = {
        { "two buses each way", two, 2, two, 2 },
        { "two input buses", two, 2, two, 1 },
        { "two output buses", two, 1, two, 2 },
        { "no input array", nullptr, 1, two, 1 },
        { "no output array", two, 1, nullptr, 1 },
        { "a negative input count", two, -1, two, 1 },
        { "a negative output count", two, 1, two, -1 },
        { "no bus at all", two, 0, two, 0 },
        { "no bus and no arrays", nullptr, 0, nullptr, 0 },
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.what);
        EXPECT_EQ (plugin->processor->setBusArrangements (r.inputs, r.numIns, r.outputs, r.numOuts), kResultFalse);
        EXPECT_EQ (plugin->getNumChannels (Vst::kInput), 2);
        EXPECT_EQ (plugin->getNumChannels (Vst::kOutput), 2);
    }

    // What the plug-in has is still accepted.
    EXPECT_EQ (plugin->processor->setBusArrangements (two, 1, two, 1), kResultTrue);
    EXPECT_EQ (plugin->getNumChannels (Vst::kOutput), 1);
}

TEST_F (WrapperGuardVst3, SetupsNoProcessorCanRunAtAreRefusedAndThePreviousOneKept)
{
    const tarvo::test::Watchdog watchdog ("VST3 setups with unusable sizes");
    constexpr auto maxBlock = (Steinberg::int32) tarvo::HostSetupLimits::maxBlockSize;
    auto reference = std::make_unique<Vst3Plugin> (*module);
    ASSERT_TRUE (reference->isValid());
    ASSERT_TRUE (reference->prepare (rate, smallBlock));

    plugin->release();
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::pair<double, Steinberg::int32> refused[] = {
        { 0.0, smallBlock }, { -rate, smallBlock }, { nan, smallBlock }, { inf, smallBlock }, { -inf, smallBlock },
        { rate, 0 },         { rate, -512 },        { rate, INT_MIN },   { rate, INT_MAX },   { rate, maxBlock + 1 }
    };
    for (const auto& [sampleRate, blockSize] : refused)
    {
        SCOPED_TRACE (juce::String (sampleRate) + " Hz, " + juce::String (blockSize));
        Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        EXPECT_EQ (plugin->processor->setupProcessing (setup), kResultFalse);
    }

    // The processor still runs as it was set up: the same output as an instance that never saw them.
    ASSERT_EQ (plugin->component->setActive (true), kResultOk);
    ASSERT_EQ (plugin->processor->setProcessing (true), kResultOk);
    StreamingSignal a (rate, 0.8f), b (rate, 0.8f);
    juce::AudioBuffer<float> other (2, smallBlock);
    for (int round = 0; round < 4; ++round)
    {
        a.fill (block, smallBlock);
        b.fill (other, smallBlock);
        ASSERT_EQ (plugin->process (block, smallBlock), kResultTrue);
        ASSERT_EQ (reference->process (other, smallBlock), kResultTrue);
        EXPECT_EQ (tarvo::test::maxDifference (block, other, smallBlock), 0.0f);
    }
    plugin->processor->setProcessing (false);
    plugin->component->setActive (false);

    // The largest block the plug-in prepares for is accepted.
    Vst::ProcessSetup largest{ Vst::kRealtime, Vst::kSample32, maxBlock, rate };
    EXPECT_EQ (plugin->processor->setupProcessing (largest), kResultTrue);
}

}   // namespace
