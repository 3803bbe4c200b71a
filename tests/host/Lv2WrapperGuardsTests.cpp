// The guards that the guarded copy of JUCE's LV2 wrapper calls (source/lv2/Lv2WrapperGuards.h), each on its
// own. The Lv2* and StateLv2 host tests drive the same guards through the built bundle.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include "lv2/Lv2WrapperGuards.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace guards = tarvo::Lv2WrapperGuards;

namespace
{
// The guard works in place: it limits the value to 0..1 and returns whether the value may be used
// at all.
TEST (Lv2WrapperGuards, HostValuesAreLimitedAndNotANumberIsIgnored)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value;
        bool kept;
        float limited;
    };
    // Infinities are limited like other values out of range, so inf becomes 1 and -inf becomes 0;
    // only NaN is refused. EXPECT_EQ counts -0.0f and 0.0f as equal, so either zero passes for
    // that row.
    const Case cases[] = { { 0.25f, true, 0.25f }, { 0.0f, true, 0.0f },   { 1.0f, true, 1.0f },
                           { -0.5f, true, 0.0f },  { 7.0f, true, 1.0f },   { inf, true, 1.0f },
                           { -inf, true, 0.0f },   { -0.0f, true, -0.0f }, { nan, false, nan } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // A copy, since the guard changes its argument and the table is const.
        auto value = c.value;
        EXPECT_EQ (guards::limitToNormalised (value), c.kept);
        // NaN compares unequal even to itself, so the refused case needs std::isnan instead of
        // EXPECT_EQ.
        if (c.kept)
            EXPECT_EQ (value, c.limited);
        else
            EXPECT_TRUE (std::isnan (value));   // left as it was: the wrapper returns before using it
    }
}

TEST (Lv2WrapperGuards, ControlPortsTakeTheirBuffersAndTheWrapperTheRest)
{
    constexpr uint32_t firstPort = 9;   // the three parameters' ports: 9, 10, 11
    struct Case
    {
        uint32_t port;
        bool controlPort;
    };
    // Ports 8 and 12 lie directly outside the range 9 to 11, so a bound that is off by one fails
    // here.
    const Case cases[] = { { 0, false }, { 8, false },  { firstPort, true }, { 10, true },
                           { 11, true }, { 12, false }, { 1000, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.port);
        // Processor and ports are new for each case, so no earlier connection is left over and the
        // URIDs start at 1 again.
        DistortionAudioProcessor processor;
        uint32_t nextUrid = 1;
        // The map function hands out 1, 2, 3 in the order of the calls. The expectation below
        // relies on the parameters being mapped in port order, before anything else.
        tarvo::Lv2ControlPorts ports{ processor, "urn:plug-in", firstPort, [&] (const char*) { return nextUrid++; } };

        float buffer = 0.5f;
        int wrapperConnects = 0;
        // The callback stands for the wrapper's own connect code. It must run exactly once for a
        // foreign port and not at all for a control port, or a port would be lost or connected
        // twice.
        guards::connect (ports, c.port, &buffer, [&] { ++wrapperConnects; });
        EXPECT_EQ (wrapperConnects, c.controlPort ? 0 : 1);

        // A connected control port hands its value to the parameter of its index at the next look.
        struct Storage
        {
            // Records only which parameter was set; the value is not looked at.
            std::vector<uint32_t> urids;
            void setValueFromHost (uint32_t urid, float) { urids.push_back (urid); }
        } storage;
        ports.applyChanges (storage);
        // Port 9 gives URID 1, port 10 gives 2 and port 11 gives 3. For the other ports nothing
        // may arrive, although the buffer holds a value.
        EXPECT_EQ (storage.urids,
                   c.controlPort ? std::vector<uint32_t>{ c.port - firstPort + 1 } : std::vector<uint32_t>{});
    }
}

TEST (Lv2WrapperGuards, InstancesOnlyForAUsableSetupAndWithoutExceptions)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    constexpr auto maxBlock = tarvo::HostSetupLimits::maxBlockSize;
    struct Case
    {
        double sampleRate;
        // 64 bits wide, so that the table can hold the most negative int64_t as a block length.
        int64_t blockLength;
        bool created;
    };
    // The block lengths test both edges: 1 and maxBlock are accepted, 0 and maxBlock + 1 are not.
    // A sample rate must be finite and above zero.
    const Case cases[] = { { 48000.0, 512, true },
                           { 44100.0, 1, true },
                           { 48000.0, maxBlock, true },
                           { 48000.0, 0, false },
                           { 48000.0, -1, false },
                           { 48000.0, maxBlock + 1, false },
                           { 48000.0, std::numeric_limits<int64_t>::min(), false },
                           { 0.0, 512, false },
                           { -48000.0, 512, false },
                           { nan, 512, false },
                           { inf, 512, false } };
    // Only its address is used, as a handle that is recognisably not null.
    int instance = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.blockLength);
        int creations = 0;
        const auto handle = guards::instantiate (c.sampleRate, c.blockLength,
                                                 [&]() -> LV2_Handle
                                                 {
                                                     ++creations;
                                                     return &instance;
                                                 });
        EXPECT_EQ (handle, c.created ? &instance : nullptr);
        // Counting the calls shows that a refused setup never reaches the creation, rather than
        // having its result thrown away.
        EXPECT_EQ (creations, c.created ? 1 : 0);
    }

    // The host calls through a C interface, which an exception must not cross; a null handle is
    // how LV2 reports a failed instantiation.
    const auto throwing = guards::instantiate (48000.0, 512, []() -> LV2_Handle { throw std::bad_alloc(); });
    EXPECT_EQ (throwing, nullptr);
}

TEST (Lv2WrapperGuards, StateCallsReportAnErrorInsteadOfThrowing)
{
    struct Case
    {
        const char* name;
        std::function<LV2_State_Status()> call;
        LV2_State_Status status;
    };
    // The lambdas that only throw need their return type spelled out, as it would otherwise be
    // deduced as void. The thrown 7 shows that catching std::exception alone is not enough.
    const Case cases[] = {
        { "success", [] { return LV2_STATE_SUCCESS; }, LV2_STATE_SUCCESS },
        { "its own error", [] { return LV2_STATE_ERR_BAD_TYPE; }, LV2_STATE_ERR_BAD_TYPE },
        { "bad_alloc", []() -> LV2_State_Status { throw std::bad_alloc(); }, LV2_STATE_ERR_UNKNOWN },
        { "length_error", []() -> LV2_State_Status { throw std::length_error ("size"); }, LV2_STATE_ERR_UNKNOWN },
        { "not an exception class", []() -> LV2_State_Status { throw 7; }, LV2_STATE_ERR_UNKNOWN },
    };
    // A status that the call returns passes through unchanged; whatever it throws becomes
    // LV2_STATE_ERR_UNKNOWN.
    for (const auto& c : cases)
        EXPECT_EQ (guards::refusingExceptions (c.call), c.status) << c.name;
}
}   // namespace
