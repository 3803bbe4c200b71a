/*
 * Plays the part of a VST3 host: it creates plug-in instances from one loaded module, prepares
 * them, sends audio and parameter changes, and checks result codes, output samples and saved
 * state. The module is shared by a whole suite, while each test starts with a new instance and a
 * table from parameter titles to ids. Processor and controller hold their values separately. To
 * learn what the processor has, tests save its component state, restore that into a second
 * instance and read the second one's controller. An instance must be prepared before it processes.
 */
#include <gtest/gtest.h>

#include "host/Vst3TestHost.h"
#include "support/SignalChecks.h"
#include "support/StateBlob.h"

#include <juce_events/juce_events.h>

#include <map>
#include <set>
#include <thread>

// What strict VST3 validators check, asked of the built bundle through the raw VST3 interfaces: scanning,
// bus arrangements, parameter and unit information, processing at every rate and block size, sample-accurate
// automation, state and bypass persistence. Sizes are small and loops bounded: the suite stays quick.

using namespace Steinberg;
using tarvo::test::countBadSamples;
using tarvo::test::ParameterChanges;
using tarvo::test::StreamingSignal;
using tarvo::test::toJuceString;
using tarvo::test::Vst3Module;
using tarvo::test::Vst3Plugin;

namespace
{
constexpr int typeRangeEnd = 24;   // the Type parameter's real range is 0..24, eight labelled values 1..8
constexpr int numTypes = 8;

// Scales over the whole range and not over the eight labels: type 6 gives 6 / 24 = 0.25 and type 8
// gives 0.333. Without the casts the integer division would give 0 for each type below 24.
double normalisedType (int type) { return (double) type / (double) typeRangeEnd; }

// Fixture for the tests below. A title maps to a list of ids, because the processor's own Bypass
// and the host's bypass switch may carry the same title.
class Vst3Conformance : public ::testing::Test
{
protected:
    // Loaded once per suite. GoogleTest destroys the fixture object, and the plug-in with it,
    // after each test, so the fixture's instance is gone before the module is reset. The
    // automation suite inherits both functions and loads the module for itself.
    static void SetUpTestSuite() { module = std::make_unique<Vst3Module> (juce::File (TARVO_VST3_BUNDLE)); }
    static void TearDownTestSuite() { module.reset(); }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
        // use the plug-in and the ids without checking them again.
        ASSERT_TRUE (module->isLoaded()) << module->getError();
        plugin = makePlugin();
        ASSERT_TRUE (plugin->isValid()) << plugin->getError();
        for (const auto& info : plugin->getParameterInfos())
            ids[toJuceString (info.title)].push_back (info.id);
        ASSERT_EQ (ids["Amount"].size(), 1u);
        ASSERT_EQ (ids["Type"].size(), 1u);
        ASSERT_FALSE (ids["Bypass"].empty());
    }

    static std::unique_ptr<Vst3Plugin> makePlugin() { return std::make_unique<Vst3Plugin> (*module); }

    // front() needs a filled list; SetUp has made sure that Amount and Type have exactly one id
    // each.
    Vst::ParamID amountID() { return ids["Amount"].front(); }
    Vst::ParamID typeID() { return ids["Type"].front(); }
    /** The processor's own Bypass, registered before Type; the host's kIsBypass switch is another one. */
    Vst::ParamID ownBypassID()
    {
        for (const auto& info : plugin->getParameterInfos())
            if (toJuceString (info.title) == "Bypass" && (info.flags & Vst::ParameterInfo::kIsBypass) == 0)
                return info.id;
        // ASSERT macros work only in functions returning void, so the failure is recorded and the
        // test goes on with id 0.
        ADD_FAILURE() << "no Bypass parameter of the processor's own";
        return 0;
    }

    /** Processes numBlocks of a test signal; returns the number of bad output samples. */
    static int processSignal (Vst3Plugin& p, StreamingSignal& signal, int blockSize, int numBlocks,
                              Vst::IParameterChanges* changes = nullptr)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        int bad = 0;
        for (int b = 0; b < numBlocks; ++b)
        {
            // The signal belongs to the caller and runs on from block to block, also across
            // several calls, so the input has no jump where a block begins.
            signal.fill (buffer, blockSize);
            // The last argument alternates, so two blocks are enough to exercise both of its
            // settings.
            EXPECT_EQ (p.process (buffer, blockSize, changes, b % 2 == 0), kResultTrue);
            bad += countBadSamples (buffer, blockSize);
        }
        return bad;
    }

    /** Sets parameters through a block's parameter changes, the only way a VST3 host automates the processor. */
    static void setThroughProcess (Vst3Plugin& p, const std::map<Vst::ParamID, double>& values, int blockSize = 64)
    {
        ParameterChanges changes;
        for (const auto& [id, value] : values)
        {
            // Offset 0 makes the value apply from the first sample of the block.
            changes.add (id, 0, value);
            // The controller does not learn of values sent to the processor this way, so it is
            // told as well. Tests that compare controllerValues afterwards depend on the two being
            // in step.
            p.controller->setParamNormalized (id, value);
        }
        juce::AudioBuffer<float> buffer (2, blockSize);
        // The block is silent and its output is dropped: it serves to carry the changes.
        buffer.clear();
        EXPECT_EQ (p.process (buffer, blockSize, &changes), kResultTrue);
    }

    static std::map<Vst::ParamID, double> controllerValues (Vst3Plugin& p)
    {
        // Read from the controller, so it says nothing about the processor unless a state was
        // restored or both were set together.
        std::map<Vst::ParamID, double> values;
        for (const auto& info : p.getParameterInfos())
            values[info.id] = p.controller->getParamNormalized (info.id);
        return values;
    }

    static inline std::unique_ptr<Vst3Module> module;
    std::unique_ptr<Vst3Plugin> plugin;
    std::map<juce::String, std::vector<Vst::ParamID>> ids;
};

//==============================================================================
// Scanning

TEST_F (Vst3Conformance, InstancesInitialiseAndTerminateRepeatedly)
{
    for (int i = 0; i < 4; ++i)
    {
        // The fixture's instance stays alive meanwhile, so each round also tries a second instance
        // beside the first, and destroys it at the end of the round.
        auto another = makePlugin();
        ASSERT_TRUE (another->isValid()) << another->getError();
        ASSERT_TRUE (another->prepare (48000.0, 64));
        StreamingSignal signal (48000.0);
        EXPECT_EQ (processSignal (*another, signal, 64, 2), 0);
    }
}

TEST_F (Vst3Conformance, OneStereoMainBusEachWayAndNoEventBus)
{
    for (auto direction : { Vst::kInput, Vst::kOutput })
    {
        ASSERT_EQ (plugin->component->getBusCount (Vst::kAudio, direction), 1);
        EXPECT_EQ (plugin->component->getBusCount (Vst::kEvent, direction), 0);

        Vst::BusInfo info{};
        ASSERT_EQ (plugin->component->getBusInfo (Vst::kAudio, direction, 0, info), kResultTrue);
        EXPECT_EQ (info.mediaType, Vst::kAudio);
        EXPECT_EQ (info.direction, direction);
        EXPECT_EQ (info.channelCount, 2);
        EXPECT_EQ (info.busType, Vst::kMain);
        EXPECT_NE (info.flags & Vst::BusInfo::kDefaultActive, 0u);
        EXPECT_TRUE (toJuceString (info.name).isNotEmpty());

        // Index 1 is one past the only bus. Asking for it and activating it must both be refused.
        EXPECT_NE (plugin->component->getBusInfo (Vst::kAudio, direction, 1, info), kResultTrue);
        EXPECT_NE (plugin->component->activateBus (Vst::kAudio, direction, 1, true), kResultTrue);
    }
}

TEST_F (Vst3Conformance, MonoAndStereoArrangementsAcceptedOthersRefusedCleanly)
{
    using namespace Vst::SpeakerArr;
    struct Case
    {
        Vst::SpeakerArrangement in, out;
        bool accepted;
    };
    // Accepted pairs are mono or stereo with the same layout on both sides. Stereo stands last on
    // purpose: it leaves the plug-in with two channels, which the checks after the loop expect.
    const Case cases[] = {
        { kMono, kMono, true },    { kStereo, kStereo, true },  { kMono, kStereo, false },   { kStereo, kMono, false },
        { k51, k51, false },       { kStereo, k51, false },     { kEmpty, kStereo, false },  { kStereo, kEmpty, false },
        { kEmpty, kEmpty, false }, { k71Cine, k71Cine, false }, { k30Cine, k30Cine, false }, { kStereo, kStereo, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) c.in) + " -> " +
                      juce::String::toHexString ((juce::int64) c.out));
        EXPECT_EQ (plugin->setArrangement (c.in, c.out), c.accepted);

        // Accepted or not, the plug-in is left in a layout it supports and can process.
        Vst::SpeakerArrangement in = 0, out = 0;
        ASSERT_EQ (plugin->processor->getBusArrangement (Vst::kInput, 0, in), kResultTrue);
        ASSERT_EQ (plugin->processor->getBusArrangement (Vst::kOutput, 0, out), kResultTrue);
        // A refused request need not leave the previous layout in place, so the test asks for any
        // supported one with equal sides and not for the one before.
        EXPECT_EQ (in, out);
        EXPECT_TRUE (out == kMono || out == kStereo);
        if (c.accepted)
        {
            EXPECT_EQ (out, c.out);
        }

        ASSERT_TRUE (plugin->prepare (44100.0, 128));
        StreamingSignal signal (44100.0);
        EXPECT_EQ (processSignal (*plugin, signal, 128, 2), 0);
        // Ends processing before the next round asks for another arrangement, which VST3 allows
        // only on an inactive plug-in.
        plugin->release();
    }

    // More buses than there are: refused, and nothing changes.
    Vst::SpeakerArrangement two[] = { kMono, kMono };
    // Two mono buses each way have as many channels in total as one stereo bus, but the plug-in
    // has a single bus per direction, so the request must fail.
    EXPECT_EQ (plugin->processor->setBusArrangements (two, 2, two, 2), kResultFalse);
    EXPECT_EQ (plugin->getNumChannels (Vst::kInput), 2);
    EXPECT_EQ (plugin->getNumChannels (Vst::kOutput), 2);
}

TEST_F (Vst3Conformance, ParameterInfoIsWellFormed)
{
    const auto infos = plugin->getParameterInfos();
    ASSERT_EQ ((int) infos.size(), plugin->controller->getParameterCount());
    // Fatal, since the first three entries are indexed right below.
    ASSERT_GE (infos.size(), 3u);

    // The host identifies the processor's parameters by this order.
    EXPECT_EQ (toJuceString (infos[0].title), "Amount");
    EXPECT_EQ (toJuceString (infos[1].title), "Bypass");
    EXPECT_EQ (toJuceString (infos[2].title), "Type");

    std::set<Vst::ParamID> seen;
    int bypassSwitches = 0;
    for (const auto& info : infos)
    {
        const auto title = toJuceString (info.title);
        SCOPED_TRACE (title);
        EXPECT_TRUE (seen.insert (info.id).second) << "duplicate id " << info.id;
        EXPECT_TRUE (title.isNotEmpty());
        EXPECT_GE (info.defaultNormalizedValue, 0.0);
        EXPECT_LE (info.defaultNormalizedValue, 1.0);
        EXPECT_GE (info.stepCount, 0);
        // A read-only parameter cannot follow automation, so the two flags exclude each other.
        EXPECT_FALSE ((info.flags & Vst::ParameterInfo::kIsReadOnly) != 0 &&
                      (info.flags & Vst::ParameterInfo::kCanAutomate) != 0);
        bypassSwitches += (info.flags & Vst::ParameterInfo::kIsBypass) != 0 ? 1 : 0;
        if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
        {
            // One step means two states, off and on.
            EXPECT_EQ (info.stepCount, 1);
        }

        // A fresh instance stands at its defaults, and every value maps to text and back into range.
        EXPECT_NEAR (plugin->controller->getParamNormalized (info.id), info.defaultNormalizedValue, 1e-6);
        for (double v : { 0.0, info.defaultNormalizedValue, 0.5, 1.0 })
        {
            Vst::String128 text{};
            EXPECT_EQ (plugin->controller->getParamStringByValue (info.id, v, text), kResultTrue);
            const auto plain = plugin->controller->normalizedParamToPlain (info.id, v);
            EXPECT_TRUE (std::isfinite (plain));
            // The way to plain units and back must not snap to steps: 0.5 has to return as 0.5
            // even for a switch.
            EXPECT_NEAR (plugin->controller->plainParamToNormalized (info.id, plain), v, 1e-6);
        }
    }
    // None would pass here too; the bypass test further down is the one that requires a flagged
    // parameter.
    EXPECT_LE (bypassSwitches, 1);
}

TEST_F (Vst3Conformance, UnitsFormOneTreeAndEveryProgramHasAName)
{
    // Asks the controller for the interface, gives null if it has none, and releases the reference
    // at the end of the scope.
    FUnknownPtr<Vst::IUnitInfo> units (plugin->controller);
    ASSERT_NE (units, nullptr);

    const auto numUnits = units->getUnitCount();
    ASSERT_GE (numUnits, 1);
    std::set<Vst::UnitID> unitIDs;
    std::set<Vst::ProgramListID> listsUsed;
    for (int32 i = 0; i < numUnits; ++i)
    {
        Vst::UnitInfo info{};
        ASSERT_EQ (units->getUnitInfo (i, info), kResultTrue);
        EXPECT_TRUE (unitIDs.insert (info.id).second);
        if (i == 0)
        {
            // The first unit must be the root, which is also the one unit without a parent.
            EXPECT_EQ (info.id, Vst::kRootUnitId);
            EXPECT_EQ (info.parentUnitId, Vst::kNoParentUnitId);
        }
        else
        {
            EXPECT_TRUE (toJuceString (info.name).isNotEmpty());
        }
        // Collected now and compared at the end, once the program lists themselves have been read.
        if (info.programListId != Vst::kNoProgramListId)
            listsUsed.insert (info.programListId);
    }
    // A second pass, because a unit may name a parent that is listed after it. It starts at 1, as
    // the root has no parent to look up.
    for (int32 i = 1; i < numUnits; ++i)
    {
        Vst::UnitInfo info{};
        units->getUnitInfo (i, info);
        EXPECT_EQ (unitIDs.count (info.parentUnitId), 1u) << "unit " << info.id << " has no parent";
    }

    // A parameter whose unit id is unknown would have no place in the tree.
    for (const auto& info : plugin->getParameterInfos())
        EXPECT_EQ (unitIDs.count (info.unitId), 1u) << toJuceString (info.title);

    std::set<Vst::ProgramListID> lists;
    for (int32 l = 0; l < units->getProgramListCount(); ++l)
    {
        Vst::ProgramListInfo list{};
        ASSERT_EQ (units->getProgramListInfo (l, list), kResultTrue);
        lists.insert (list.id);
        EXPECT_GE (list.programCount, 1);
        for (int32 p = 0; p < list.programCount; ++p)
        {
            Vst::String128 name{};
            EXPECT_EQ (units->getProgramName (list.id, p, name), kResultTrue);
            EXPECT_TRUE (toJuceString (name).isNotEmpty()) << "program " << p << " of list " << list.id;
        }
    }
    for (auto id : listsUsed)
        EXPECT_EQ (lists.count (id), 1u) << "a unit names program list " << id << " that does not exist";
}

//==============================================================================
// Processing

// Blocks up to maxSamplesPerBlock; longer ones (which a host must not send) are processed in slices of that
// size (WrapperGuardVst3 tests).
TEST_F (Vst3Conformance, ProcessesEveryRateAndEveryBlockSizeUpToTheMaximum)
{
    constexpr int maximum = 512;
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        ASSERT_TRUE (plugin->prepare (rate, maximum));
        // Sent after prepare, as it takes a processed block. With Amount at 1 the effect is at
        // work in all the sizes that follow.
        setThroughProcess (*plugin, { { amountID(), 1.0 }, { typeID(), normalisedType (4) } });
        StreamingSignal signal (rate);
        // Tiny and odd sizes, then 255, 256, 257, 511 and 512: the values next to the half and the
        // full maximum are where splitting a block or filling a buffer tends to go wrong by one.
        for (int size : { 1, 2, 3, 31, 64, maximum / 2 - 1, maximum / 2, maximum / 2 + 1, maximum - 1, maximum })
            EXPECT_EQ (processSignal (*plugin, signal, size, 2), 0) << size;

        // Sizes that change from one block to the next within one run.
        juce::Random random (42);
        juce::AudioBuffer<float> buffer (2, maximum);
        int bad = 0;
        for (int b = 0; b < 40; ++b)
        {
            // nextInt gives 0 to 511, so n runs from 1 to 512 and is never an empty block. The
            // buffer keeps its full length and just the first n samples are used.
            const int n = 1 + random.nextInt (maximum);
            signal.fill (buffer, n);
            EXPECT_EQ (plugin->process (buffer, n), kResultTrue);
            bad += countBadSamples (buffer, n);
        }
        EXPECT_EQ (bad, 0);
        plugin->release();
    }
}

TEST_F (Vst3Conformance, SilenceInGivesCleanQuietOutputForEveryType)
{
    ASSERT_TRUE (plugin->prepare (48000.0, 512));
    juce::AudioBuffer<float> buffer (2, 512);
    // Goes one step beyond the labelled types on either side: 0 and 9 lie inside the parameter's
    // range but have no label, and must behave as well.
    for (int type = 0; type <= numTypes + 1; ++type)
    {
        for (double amount : { 0.0, 1.0 })
        {
            SCOPED_TRACE ("type " + juce::String (type) + ", amount " + juce::String (amount));
            setThroughProcess (*plugin, { { amountID(), amount }, { typeID(), normalisedType (type) } });

            // Loud signal first, then a long silence: filter and envelope tails must die out cleanly.
            StreamingSignal signal (48000.0, 0.9f);
            EXPECT_EQ (processSignal (*plugin, signal, 512, 4), 0);
            float loudestTail = 0.0f;
            // 60 blocks of 512 samples last 0.64 seconds at 48 kHz. The first 40, about 0.43
            // seconds, may still ring; the loudest sample of the last 20 must stay below 0.001,
            // which is -60 dB.
            for (int b = 0; b < 60; ++b)
            {
                // The output comes back in the same buffer, so without clearing it the tail would
                // be fed in again as input.
                buffer.clear();
                ASSERT_EQ (plugin->process (buffer, 512, nullptr, b % 2 == 0, true), kResultTrue);
                EXPECT_EQ (countBadSamples (buffer), 0) << "block " << b;
                if (b >= 40)
                    loudestTail = juce::jmax (loudestTail, buffer.getMagnitude (0, 512));
            }
            EXPECT_LT (loudestTail, 1.0e-3f);
        }
    }
}

TEST_F (Vst3Conformance, ProcessesOnAnotherThreadThanThePreparingOne)
{
    ASSERT_TRUE (plugin->prepare (48000.0, 256));
    // Starts at -1, so the check fails if the thread never stores a result.
    int bad = -1;
    std::thread audio (
        [&]
        {
            StreamingSignal signal (48000.0);
            bad = processSignal (*plugin, signal, 256, 8);
        });
    // Joining makes the thread's writes visible here, which is why a plain int is enough.
    audio.join();
    EXPECT_EQ (bad, 0);

    // And the other way round: prepared on a worker, processed here.
    bool prepared = false;
    std::thread setup ([&] { prepared = plugin->prepare (96000.0, 128); });
    setup.join();
    ASSERT_TRUE (prepared);
    StreamingSignal signal (96000.0);
    EXPECT_EQ (processSignal (*plugin, signal, 128, 8), 0);
}

TEST_F (Vst3Conformance, SuspendResumeReleaseAndReprepare)
{
    StreamingSignal signal (48000.0);
    ASSERT_TRUE (plugin->prepare (48000.0, 256));
    EXPECT_EQ (processSignal (*plugin, signal, 256, 2), 0);

    for (int i = 0; i < 4; ++i)
    {
        // Processing is stopped and started while the plug-in stays prepared, so the next blocks
        // must run without another prepare.
        EXPECT_EQ (plugin->processor->setProcessing (false), kResultTrue);
        EXPECT_EQ (plugin->processor->setProcessing (true), kResultTrue);
        EXPECT_EQ (processSignal (*plugin, signal, 256, 2), 0);
    }

    // Block sizes go 64, 512, 1, 256 while the rate changes as well. A buffer kept from the round
    // with 64 would be too small for 512.
    for (auto [rate, size] : { std::pair{ 44100.0, 64 }, { 192000.0, 512 }, { 48000.0, 1 }, { 48000.0, 256 } })
    {
        plugin->release();
        ASSERT_TRUE (plugin->prepare (rate, size));
        // A new signal for each round, since the generator is tied to a sample rate.
        StreamingSignal s (rate);
        EXPECT_EQ (processSignal (*plugin, s, size, 3), 0);
    }
}

TEST_F (Vst3Conformance, ProcessesWithoutAPriorResetOrProcessingStart)
{
    // Active but setProcessing(true) never called: some hosts process straight away.
    ASSERT_TRUE (plugin->prepare (48000.0, 256, false));
    StreamingSignal signal (48000.0);
    EXPECT_EQ (processSignal (*plugin, signal, 256, 4), 0);
}

TEST_F (Vst3Conformance, ParameterFlushWithoutAudioReachesTheProcessor)
{
    ASSERT_TRUE (plugin->prepare (48000.0, 256));
    ParameterChanges changes;
    changes.add (amountID(), 0, 0.75);
    changes.add (typeID(), 0, normalisedType (6));
    // The controller is not told of these values, unlike in setThroughProcess, so the instance
    // restored below can get them from the processor's state alone.
    EXPECT_EQ (plugin->flushParameters (changes), kResultTrue);

    auto restored = makePlugin();
    // The ids found on the first instance are used on this one too, which relies on them being the
    // same in all instances.
    ASSERT_TRUE (restored->restoreState (plugin->getComponentState()));
    EXPECT_NEAR (restored->controller->getParamNormalized (amountID()), 0.75, 1e-6);
    EXPECT_NEAR (restored->controller->getParamNormalized (typeID()), normalisedType (6), 1e-6);
}

//==============================================================================
// Automation

class Vst3Automation : public Vst3Conformance, public ::testing::WithParamInterface<int>
{
};

TEST_P (Vst3Automation, EveryParameterChangedEveryFewSamplesForEveryType)
{
    // The distance in samples between two points. In a block of 200, a distance of 1 gives 200
    // points per parameter, 32 gives 7 and 100 gives 2.
    const int every = GetParam();
    constexpr int blockSize = 200;
    ASSERT_TRUE (plugin->prepare (48000.0, blockSize));

    const auto infos = plugin->getParameterInfos();
    // Seeded with the distance, so a failing run can be repeated with the same values.
    juce::Random random (every);
    juce::AudioBuffer<float> buffer (2, blockSize);
    StreamingSignal signal (48000.0);
    ParameterChanges changes;
    std::map<Vst::ParamID, double> last;

    // Type held at each value in turn while everything else moves, then Type moving with the rest.
    for (int type = 1; type <= numTypes + 1; ++type)
    {
        SCOPED_TRACE ("type " + juce::String (type));
        for (int block = 0; block < 3; ++block)
        {
            // The queues are reused, so the points of the block before have to go first.
            changes.clear();
            for (const auto& info : infos)
            {
                for (int offset = 0; offset < blockSize; offset += every)
                {
                    // Bypass parameters are on at one point in five, so that the effect is heard
                    // most of the time. With a distance of 32 that is the point at 128, number 4
                    // counted from 0; with 100 there are two points and bypass stays off. In the
                    // ninth round Type takes any whole value from 0 to 24, labelled or not.
                    double v = random.nextDouble();
                    if (info.id == typeID())
                        v = type <= numTypes ? normalisedType (type)
                                             : normalisedType (random.nextInt (typeRangeEnd + 1));
                    else if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0 || info.id == ownBypassID())
                        v = offset / every % 5 == 4 ? 1.0 : 0.0;
                    changes.add (info.id, offset, v);
                    // Overwritten at each point, so in the end it holds the value with the highest
                    // offset in the last block. With a distance of 1 that is point 199, which
                    // leaves the bypass parameters on.
                    last[info.id] = v;
                }
            }
            signal.fill (buffer, blockSize);
            ASSERT_EQ (plugin->process (buffer, blockSize, &changes), kResultTrue);
            EXPECT_EQ (countBadSamples (buffer), 0);
        }
    }

    // The last point of every queue is what the processor ends up with.
    auto restored = makePlugin();
    ASSERT_TRUE (restored->restoreState (plugin->getComponentState()));
    // Covers the complete parameter list, with the host's bypass switch if there is one, because
    // the loops above wrote to all of them.
    for (const auto& info : infos)
        EXPECT_NEAR (restored->controller->getParamNormalized (info.id), last[info.id], 1e-6)
            << toJuceString (info.title);
}

// The suffix gives names such as 32Samples. GoogleTest accepts letters, digits and underscores
// there.
INSTANTIATE_TEST_SUITE_P (Every, Vst3Automation, ::testing::Values (1, 32, 100),
                          [] (const auto& p) { return std::to_string (p.param) + "Samples"; });

//==============================================================================
// State

TEST_F (Vst3Conformance, StateAfterRandomChangesRestoresTheSameValuesAndOutput)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    ASSERT_TRUE (plugin->prepare (rate, blockSize));
    juce::Random random (99);
    StreamingSignal signal (rate);
    for (int round = 0; round < 5; ++round)
    {
        // nextInt gives 0 to 7, so the type is one of the eight labelled ones.
        setThroughProcess (*plugin, { { amountID(), random.nextDouble() },
                                      { typeID(), normalisedType (1 + random.nextInt (numTypes)) } });
        EXPECT_EQ (processSignal (*plugin, signal, blockSize, 3), 0);
    }

    const auto componentState = plugin->getComponentState();
    const auto controllerState = plugin->getControllerState();
    ASSERT_GT (componentState.getSize(), 0u);

    auto restored = makePlugin();
    ASSERT_TRUE (restored->restoreState (componentState));
    const auto controllerResult = restored->setControllerState (controllerState);
    // A controller without any state of its own may answer that it does not implement this.
    EXPECT_TRUE (controllerResult == kResultOk || controllerResult == kNotImplemented);
    // The first plug-in's controller can serve as the reference because setThroughProcess wrote
    // each value to it as well.
    const auto wanted = controllerValues (*plugin);
    for (const auto& [id, value] : controllerValues (*restored))
        EXPECT_NEAR (value, wanted.at (id), 1e-6) << id;

    // The same settings give the same sound once both have heard the same input for a while.
    plugin->release();
    // Prepared again so that both start alike; otherwise the first would still carry the sound of
    // the five rounds above in its filters.
    ASSERT_TRUE (plugin->prepare (rate, blockSize));
    ASSERT_TRUE (restored->prepare (rate, blockSize));
    // Two generators with the same settings, one for each plug-in, because filling a buffer moves
    // a generator on.
    StreamingSignal a (rate), b (rate);
    juce::AudioBuffer<float> original (2, blockSize), copy (2, blockSize);
    for (int block = 0; block < 60; ++block)
    {
        a.fill (original, blockSize);
        b.fill (copy, blockSize);
        ASSERT_EQ (plugin->process (original, blockSize), kResultTrue);
        ASSERT_EQ (restored->process (copy, blockSize), kResultTrue);
    }
    // Compares the last block alone. By then both have run for 60 blocks of 256 samples, 0.32
    // seconds at 48 kHz, so differences from the start have had time to fade.
    EXPECT_LT (tarvo::test::maxDifference (original, copy, blockSize), 1.0e-4f);
    // Two silent outputs would also match, so the signal must be there.
    EXPECT_GT (original.getMagnitude (0, blockSize), 0.01f);

    // Saving again changes nothing: the state is stable.
    EXPECT_EQ (restored->getComponentState(), componentState);
}

TEST_F (Vst3Conformance, StateSetFromABackgroundThreadWhileAudioRuns)
{
    ASSERT_TRUE (plugin->prepare (48000.0, 128));
    setThroughProcess (*plugin, { { amountID(), 0.2 }, { typeID(), normalisedType (2) } });
    const auto first = plugin->getComponentState();
    setThroughProcess (*plugin, { { amountID(), 0.9 }, { typeID(), normalisedType (7) } });
    const auto second = plugin->getComponentState();

    // Set by the loader and read by the loop below, hence atomic. The counters need no such care,
    // as just one thread touches them.
    std::atomic<bool> loading{ true };
    std::thread loader (
        [&]
        {
            // The last i is 39, which is odd, so "second" is loaded last. Changing 40 to an odd
            // number would turn the final checks round.
            for (int i = 0; i < 40; ++i)
                plugin->setComponentState (i % 2 == 0 ? first : second);
            loading = false;
        });

    StreamingSignal signal (48000.0);
    juce::AudioBuffer<float> buffer (2, 128);
    int bad = 0, blocks = 0;
    // At least 8 blocks are processed, even if the loader has finished before the first one.
    while (loading.load() || blocks < 8)
    {
        signal.fill (buffer, 128);
        EXPECT_EQ (plugin->process (buffer, 128), kResultTrue);
        bad += countBadSamples (buffer, 128);
        ++blocks;
    }
    loader.join();
    EXPECT_EQ (bad, 0);

    // The last load (of "second") is what is saved now.
    auto restored = makePlugin();
    ASSERT_TRUE (restored->restoreState (plugin->getComponentState()));
    EXPECT_NEAR (restored->controller->getParamNormalized (amountID()), 0.9, 1e-6);
    EXPECT_NEAR (restored->controller->getParamNormalized (typeID()), normalisedType (7), 1e-6);
}

TEST_F (Vst3Conformance, BypassPersistsThroughState)
{
    // A negative result means that no such parameter exists, so it is checked before the cast to
    // an unsigned id.
    const auto hostBypass = plugin->findBypassParameter();
    ASSERT_GE (hostBypass, 0) << "VST3 hosts need one parameter flagged kIsBypass";

    // Each round sets one of the two switches, with new instances, so either must be saved and
    // must bypass without help from the other.
    for (auto bypassID : { (Vst::ParamID) hostBypass, ownBypassID() })
    {
        SCOPED_TRACE (bypassID);
        auto original = makePlugin();
        ASSERT_TRUE (original->prepare (48000.0, 256));
        // Full Amount with a labelled type makes the effect alter the signal, so an untouched
        // output can be put down to the restored bypass.
        setThroughProcess (*original, { { amountID(), 1.0 }, { typeID(), normalisedType (4) }, { bypassID, 1.0 } });

        auto restored = makePlugin();
        ASSERT_TRUE (restored->restoreState (original->getComponentState()));
        EXPECT_EQ (restored->controller->getParamNormalized (bypassID), 1.0);

        // Restored as bypassed: the dry signal comes out untouched.
        ASSERT_TRUE (restored->prepare (48000.0, 256));
        juce::AudioBuffer<float> buffer (2, 256), dry (2, 256);
        StreamingSignal signal (48000.0, 0.8f);
        signal.fill (buffer);
        dry.makeCopyOf (buffer);
        ASSERT_EQ (restored->process (buffer, 256), kResultTrue);
        // Exactly zero from the first sample on, which allows neither a delay nor a fade into
        // bypass.
        EXPECT_EQ (tarvo::test::maxDifference (buffer, dry, 256), 0.0f);
    }
}

// The component state is JUCE's VST2-compatible frame ("VstW" header, "CcnK" bank of 160 bytes) around the
// processor's own blob. A frame whose fields point outside the data is refused before the wrapper reads it
// (WrapperGuardVst3 tries every bit flip and every cut); everything after the frame is the processor's to
// survive: cut, corrupted, random or lying about its length.
TEST_F (Vst3Conformance, BrokenStateIsRefusedOrIgnoredWithoutHarm)
{
    constexpr size_t frameSize = tarvo::test::vst3WrapperHeaderSize + tarvo::test::vst2BankHeaderSize;
    ASSERT_TRUE (plugin->prepare (48000.0, 128));
    setThroughProcess (*plugin, { { amountID(), 0.4 }, { typeID(), normalisedType (3) } });
    const auto good = plugin->getComponentState();
    // Makes sure that there is a payload to damage behind the frame: the changes below write to
    // bytes 0 and 4 to 7 and start flipping at byte 8.
    ASSERT_GT (good.getSize(), frameSize + 9);
    ASSERT_EQ (std::memcmp (good.getData(), "VstW", 4), 0);
    const juce::MemoryBlock payload (good.begin() + frameSize, good.getSize() - frameSize);
    ASSERT_EQ (std::memcmp (payload.getData(), "VC2!", 4), 0);

    // Puts a payload behind an exact copy of the good frame. The frame is not adjusted when the
    // new payload has another length.
    const auto framed = [&] (const juce::MemoryBlock& inner)
    {
        juce::MemoryBlock blob (good.getData(), frameSize);
        blob.append (inner.getData(), inner.getSize());
        return blob;
    };

    juce::Random random (5);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    auto flipped = payload;
    // Starts at byte 8 to leave the mark and the length alone, so the damage is in the content:
    // bytes 8, 15, 22 and so on each get four bits turned over.
    for (size_t i = 8; i < flipped.getSize(); i += 7)
        flipped[i] = (char) (flipped[i] ^ 0x5a);
    auto lyingLength = payload;
    // Bytes 4 to 7 become ff ff ff 7f, in little-endian order 2147483647, the largest signed
    // 32-bit length and far more than the data holds.
    lyingLength[4] = lyingLength[5] = lyingLength[6] = (char) 0xff;
    lyingLength[7] = (char) 0x7f;
    auto wrongMagic = payload;
    wrongMagic[0] = 'X';

    // The first two have no frame at all: an empty block and plain noise.
    std::vector<juce::MemoryBlock> broken{ {}, noise };
    // The cuts leave nothing, the mark alone, mark and length, one byte of content, 40 bytes,
    // half, and all but the last byte.
    for (size_t cut :
         { (size_t) 0, (size_t) 4, (size_t) 8, (size_t) 9, (size_t) 40, payload.getSize() / 2, payload.getSize() - 1 })
        broken.push_back (framed (juce::MemoryBlock (payload.getData(), cut)));
    for (const auto* inner : { &noise, &flipped, &lyingLength, &wrongMagic })
        broken.push_back (framed (*inner));

    StreamingSignal signal (48000.0);
    // One instance takes all the blobs in turn without being prepared again, so damage left by one
    // of them can also show up in a later round.
    for (const auto& blob : broken)
    {
        SCOPED_TRACE ((int) blob.getSize());
        // The result is not checked, since refusing a blob and ignoring its content are both
        // allowed. What counts is the state of the plug-in afterwards.
        plugin->setComponentState (blob);
        // NaN fails both comparisons, so it is caught here along with values out of range.
        for (const auto& [id, value] : controllerValues (*plugin))
            EXPECT_TRUE (value >= 0.0 && value <= 1.0) << id;
        EXPECT_EQ (processSignal (*plugin, signal, 128, 2), 0);
    }

    // And a good state still loads afterwards.
    ASSERT_TRUE (plugin->restoreState (good));
    EXPECT_NEAR (plugin->controller->getParamNormalized (amountID()), 0.4, 1e-6);
    EXPECT_NEAR (plugin->controller->getParamNormalized (typeID()), normalisedType (3), 1e-6);
}

}   // namespace
