// The LV2 control ports of the processor's parameters and the window's writes to them, on the processor
// itself: what the audio thread hands the wrapper's host path for each port value, and what the window tells
// the host (port writes, ui:touch grabs) for each kind of change.

#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "lv2/Lv2ControlPorts.h"
#include "lv2/Lv2UiPortWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
constexpr uint32_t firstPort = 9;
constexpr float keep = std::numeric_limits<float>::quiet_NaN();   // in a step: the port keeps its value

/** URIDs by order of mapping, from 1; the URIs themselves are checked by the lilv tests. */
struct Mapper
{
    uint32_t next = 1;
    uint32_t operator() (const char*) { return next++; }
};

/** Stands for the wrapper's parameter storage: records what reaches its host path. */
struct Storage
{
    struct Call
    {
        uint32_t urid;
        float value;
        bool operator== (const Call& other) const { return urid == other.urid && value == other.value; }
    };
    std::vector<Call> calls;
    void setValueFromHost (uint32_t urid, float value) { calls.push_back ({ urid, value }); }
};
using Calls = std::vector<Storage::Call>;
constexpr uint32_t driveUrid = 1, bypassUrid = 2, typeUrid = 3;   // the parameters' order

class Lv2ControlPortsOnTheProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (uint32_t i = 0; i < 3; ++i)
            ASSERT_TRUE (ports.connect (firstPort + i, &values[i]));
    }

    Calls apply()
    {
        storage.calls.clear();
        ports.applyChanges (storage);
        return storage.calls;
    }

    DistortionAudioProcessor processor;
    tarvo::Lv2ControlPorts ports{ processor, "urn:plug-in", firstPort, Mapper{} };
    std::array<float, 3> values{ 0.0f, 0.0f, 1.0f / 24.0f };   // drive, bypass, type: the defaults
    Storage storage;
};
}   // namespace

TEST_F (Lv2ControlPortsOnTheProcessor, TakesOnlyItsOwnPorts)
{
    float other = 0.0f;
    for (uint32_t port : { 0u, 8u, firstPort + 3, 1000u })
        EXPECT_FALSE (ports.connect (port, &other)) << port;
    EXPECT_EQ (ports.getNumPorts(), 3);
    EXPECT_EQ (ports.getPortIndex (2), firstPort + 2);
    EXPECT_EQ (ports.getParameter (2), processor.state.getParameter (TYPE));
}

TEST_F (Lv2ControlPortsOnTheProcessor, HandsOnEachChangeOnceLimitedAndSnapped)
{
    // The first look takes every port as it finds it.
    EXPECT_EQ (apply(), (Calls{ { driveUrid, 0.0f }, { bypassUrid, 0.0f }, { typeUrid, 1.0f / 24.0f } }));
    EXPECT_EQ (apply(), Calls{});

    struct Step
    {
        const char* what;
        std::array<float, 3> set;   // NaN: the port keeps its value
        Calls expected;
    };
    const Step steps[] = {
        { "a new Amount", { 0.7f, keep, keep }, { { driveUrid, 0.7f } } },
        { "the same again", { 0.7f, keep, keep }, {} },
        { "Amount beyond the range", { 1.5f, keep, keep }, { { driveUrid, 1.0f } } },
        { "Amount below the range", { -0.25f, keep, keep }, { { driveUrid, 0.0f } } },
        { "Type saved in eight digits", { keep, keep, 0.08333334f }, { { typeUrid, 2.0f / 24.0f } } },
        { "Type between two choices", { keep, keep, 0.23f }, { { typeUrid, 6.0f / 24.0f } } },
        { "Type 0, below the first choice", { keep, keep, 0.0f }, { { typeUrid, 1.0f / 24.0f } } },
        { "Bypass half on", { keep, 0.6f, keep }, { { bypassUrid, 1.0f } } },
        { "all three at once",
          { 0.5f, 0.0f, 8.0f / 24.0f },
          { { driveUrid, 0.5f }, { bypassUrid, 0.0f }, { typeUrid, 8.0f / 24.0f } } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        for (size_t i = 0; i < 3; ++i)
            if (! std::isnan (step.set[i]))
                values[i] = step.set[i];
        EXPECT_EQ (apply(), step.expected);
    }

    // A port that is not a number is ignored; the next number is taken.
    values[0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (apply(), Calls{});
    values[0] = 0.25f;
    EXPECT_EQ (apply(), (Calls{ { driveUrid, 0.25f } }));
}

TEST_F (Lv2ControlPortsOnTheProcessor, AValueSetBeforeARestoreIsSeenAndWhatTheAudioThreadTookIsCounted)
{
    apply();
    const auto before = ports.getApplied (0);

    values[0] = 0.4f;
    ports.markPortValuesSeen();   // the state restored after the host set the port
    EXPECT_EQ (apply(), Calls{});
    EXPECT_EQ (ports.getApplied (0).count, before.count);

    values[0] = 0.6f;   // the host sets it after the restore
    EXPECT_EQ (apply(), (Calls{ { driveUrid, 0.6f } }));
    EXPECT_EQ (ports.getApplied (0).count, before.count + 1);
    EXPECT_EQ (ports.getApplied (0).value, 0.6f);
}

namespace
{
/** The host's side of the UI: the port writes and ui:touch calls it receives. */
struct UiHost
{
    enum class Kind
    {
        write,
        grab,
        release
    };
    struct Event
    {
        Kind kind;
        uint32_t port;
        float value;
        bool operator== (const Event& other) const
        {
            return kind == other.kind && port == other.port && value == other.value;
        }
    };
    std::vector<Event> events;

    static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* data)
    {
        ASSERT_EQ (size, sizeof (float));
        ASSERT_EQ (protocol, 0u);
        static_cast<UiHost*> (controller)->events.push_back ({ Kind::write, port, *static_cast<const float*> (data) });
    }

    static void touch (LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
    {
        static_cast<UiHost*> (handle)->events.push_back ({ grabbed ? Kind::grab : Kind::release, port, 0.0f });
    }

    std::vector<Event> take() { return std::exchange (events, {}); }
};
using Events = std::vector<UiHost::Event>;
}   // namespace

TEST_F (Lv2ControlPortsOnTheProcessor, TheWindowWritesWhatThePlugInSetItselfWithGesturesAsGrabs)
{
    UiHost host;
    LV2UI_Touch touch{ &host, UiHost::touch };
    const LV2_Feature touchFeature{ LV2_UI__touch, &touch };
    const LV2_Feature* features[]{ &touchFeature, nullptr };
    apply();
    tarvo::Lv2UiPortWriter writer (ports, UiHost::write, &host, features);

    using K = UiHost::Kind;
    writer.update();
    EXPECT_EQ (host.take(), (Events{ { K::write, firstPort, 0.0f },
                                     { K::write, firstPort + 1, 0.0f },
                                     { K::write, firstPort + 2, 1.0f / 24.0f } }));
    writer.update();
    EXPECT_EQ (host.take(), Events{});

    auto* drive = processor.state.getParameter (DRIVE);
    auto* type = processor.state.getParameter (TYPE);

    // A click: the gesture began and ended between two updates, and still brackets the value.
    type->beginChangeGesture();
    type->setValueNotifyingHost (5.0f / 24.0f);
    type->endChangeGesture();
    writer.update();
    EXPECT_EQ (host.take(), (Events{ { K::grab, firstPort + 2, 0.0f },
                                     { K::write, firstPort + 2, 5.0f / 24.0f },
                                     { K::release, firstPort + 2, 0.0f } }));

    // A drag over several updates: one grab, each value, one release.
    drive->beginChangeGesture();
    drive->setValueNotifyingHost (0.2f);
    writer.update();
    drive->setValueNotifyingHost (0.3f);
    writer.update();
    writer.update();
    drive->endChangeGesture();
    writer.update();
    EXPECT_EQ (host.take(), (Events{ { K::grab, firstPort, 0.0f },
                                     { K::write, firstPort, 0.2f },
                                     { K::write, firstPort, 0.3f },
                                     { K::release, firstPort, 0.0f } }));

    // What the host set and the audio thread applied is not written back.
    values[0] = 0.8f;
    ports.applyChanges (storage);
    drive->setValueNotifyingHost (0.8f);   // the wrapper's host path sets the parameter
    writer.update();
    EXPECT_EQ (host.take(), Events{});

    // A change of its own without a gesture (a restored state): written, no grab.
    drive->setValueNotifyingHost (0.45f);
    writer.update();
    EXPECT_EQ (host.take(), (Events{ { K::write, firstPort, 0.45f } }));
}
