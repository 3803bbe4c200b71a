// The LV2's parameters as control ports, loaded through lilv as Ardour and jalv load it: what hosts read about
// the ports, how a port change sounds (as the same change in the VST3, sample for sample), and how port
// values and the state come back from a project or a preset in either order.

#include "FactoryPresets.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "SaturationType.h"
#include "host/Lv2LilvHost.h"
#include "host/Vst3TestHost.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <lv2/patch/patch.h>

#include <map>
#include <vector>

namespace
{
// The prefix for the preset, unit and state key URIs built below, as well as the plug-in to look
// up.
const juce::String pluginUri = tarvo::test::lv2PluginUri;
constexpr int blockLength = tarvo::test::Lv2Instance::blockSize;
// Enough for the latest change in the cases below, before block 9, to sound for three blocks (9,
// 10 and 11).
constexpr int numBlocks = 12;
// Exactly 0.25, the value the scale point check below expects for the sixth name (n = 5, so (5 +
// 1) / 24).
constexpr float sinner = 6.0f / 24.0f;   // Type 6 of 0..24

/** A value a host gives one parameter before one block (the VST3: at the block's first sample). */
struct Change
{
    // Counted from 0; a change whose block is not below numBlocks is never applied.
    int block;
    // Borrowed text that has to outlive the render: a literal in the cases below, or a key of the
    // caller's map in renderWithPorts.
    const char* symbol;
    // Normalised 0..1, the range of the ports and of VST3 parameters alike, so both renders pass
    // it on unconverted.
    float value;
};

/** Port symbol -> value. */
using PortValues = std::map<juce::String, float>;

// Loads the built LV2 bundle anew for each test and renders one fixed input through it. Most tests
// compare two renders bit by bit: one reached by the route under test, the other by setting the
// same port values on a fresh instance. That works only while both instances have run the same
// number of blocks, because the plug-in may carry something from block to block.
class Lv2ControlPorts : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests use the plugin pointer
    // without checking it again.
    void SetUp() override
    {
        // Null when the bundle did not load or holds no plug-in with this URI.
        ASSERT_NE (plugin, nullptr);
        // Brings the plug-in's own linked data files into the world's model. The search for patch
        // properties in the first test queries that model directly, and would find nothing in data
        // that was never loaded.
        lilv_world_load_resource (world.get(), lilv_plugin_get_uri (plugin));
    }

    /** The input through a fresh instance, each change set on its port before its block. */
    juce::AudioBuffer<float> renderLv2 (const std::vector<Change>& changes)
    {
        // Lives for this render alone, so nothing of one case can leak into the next.
        tarvo::test::Lv2Instance instance (world, plugin);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. An
        // instance that failed gives an empty buffer, and the test is already marked as failed.
        EXPECT_TRUE (instance.isValid());
        return instance.isValid() ? render (instance, changes) : juce::AudioBuffer<float>();
    }

    /** The input through this instance (which may have been restored), the changes before their blocks. */
    juce::AudioBuffer<float> render (tarvo::test::Lv2Instance& instance, const std::vector<Change>& changes = {})
    {
        // Holds numBlocks * blockLength samples, all of them written by the loop below.
        juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
        for (int b = 0; b < numBlocks; ++b)
        {
            // Changes for the same block go in vector order, so of two for one port the later
            // stands. They only write the port's float; the plug-in sees it when the block runs.
            for (const auto& change : changes)
            {
                if (change.block == b)
                {
                    // False for a symbol without a control port, which would otherwise leave the
                    // change silently unmade.
                    EXPECT_TRUE (instance.setControl (change.symbol, change.value)) << change.symbol;
                }
            }

            // Buffers in the order of the port indices, taken here as channel order.
            const auto ins = instance.getAudioBuffers (true);
            const auto outs = instance.getAudioBuffers (false);
            EXPECT_EQ (ins.size(), (size_t) input.getNumChannels());
            EXPECT_EQ (outs.size(), (size_t) input.getNumChannels());
            for (size_t c = 0; c < ins.size(); ++c)
                std::copy_n (input.getReadPointer ((int) c, b * blockLength), blockLength, ins[c]);
            // Has to come between the two copies: it reads the input just filled in and writes the
            // output fetched next.
            instance.runBlock (blockLength);
            for (size_t c = 0; c < outs.size(); ++c)
                output.copyFrom ((int) c, b * blockLength, outs[c], blockLength);
        }
        return output;
    }

    /** The input through a fresh instance of the built VST3, each change at the first sample of its block. */
    juce::AudioBuffer<float> renderVst3 (const std::vector<Change>& changes)
    {
        // Declared before the plug-in made from it, so that it is destroyed after it.
        tarvo::test::Vst3Module module{ juce::File (TARVO_VST3_BUNDLE) };
        tarvo::test::Vst3Plugin vst3 (module);
        EXPECT_TRUE (vst3.isValid()) << vst3.getError();
        // An empty result needs no message for a failed prepare: the caller asserts that both
        // formats gave the same number of samples.
        if (! vst3.isValid() || ! vst3.prepare (48000.0, blockLength))
            return {};

        // The VST3 names its parameters as the LV2 names its ports.
        std::map<juce::String, Steinberg::Vst::ParamID> ids;
        // Matches by the title the host shows, since the VST3 identifies its parameters by number.
        // Other parameters it may have are passed over.
        const std::map<juce::String, juce::String> symbolOfTitle{ { "Amount", DRIVE },
                                                                  { "Bypass", BYPASS },
                                                                  { "Type", TYPE } };
        for (const auto& info : vst3.getParameterInfos())
        {
            const auto title = tarvo::test::toJuceString (info.title);
            if (symbolOfTitle.count (title) != 0)
                ids[symbolOfTitle.at (title)] = info.id;
        }
        // All three must be found, because the loop below skips a change whose symbol has no id.
        EXPECT_EQ (ids.size(), 3u);

        juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
        // Used in place: each block's input is copied in, process replaces it with the output, and
        // that is copied out.
        juce::AudioBuffer<float> buffer (input.getNumChannels(), blockLength);
        tarvo::test::ParameterChanges queue;
        for (int b = 0; b < numBlocks; ++b)
        {
            // The queue is reused, so without this a change for block 5 would be sent again with
            // block 6 and those after it.
            queue.clear();
            // Offset 0 is the block's first sample, the moment at which a port value set before
            // the block takes effect.
            for (const auto& change : changes)
                if (change.block == b && ids.count (change.symbol) != 0)
                    queue.add (ids.at (change.symbol), 0, (double) change.value);

            for (int c = 0; c < input.getNumChannels(); ++c)
                buffer.copyFrom (c, 0, input, c, b * blockLength, blockLength);
            EXPECT_EQ (vst3.process (buffer, blockLength, &queue), Steinberg::kResultOk);
            for (int c = 0; c < input.getNumChannels(); ++c)
                output.copyFrom (c, b * blockLength, buffer, c, 0, blockLength);
        }
        vst3.release();
        return output;
    }

    /** What a fresh instance plays with these port values set before its first block. */
    juce::AudioBuffer<float> renderWithPorts (const PortValues& values)
    {
        // The symbols point into the caller's map, which outlives the render. All changes are for
        // block 0, so no sample is played with the defaults.
        std::vector<Change> changes;
        for (const auto& [symbol, value] : values)
            changes.push_back ({ 0, symbol.toRawUTF8(), value });
        return renderLv2 (changes);
    }

    // Compares bit patterns, not numbers: 0.0 and -0.0 differ, and a NaN equals the same NaN. Two
    // empty buffers count as equal, so callers rely on the render's own expectations to notice a
    // failed one.
    static bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) !=
                0)
                return false;
        return true;
    }

    // Exact comparison, as the floats are copied and not computed. An unknown symbol reads as NaN,
    // which equals nothing, and so fails too.
    void expectPorts (const tarvo::test::Lv2Instance& instance, const PortValues& values)
    {
        for (const auto& [symbol, value] : values)
            EXPECT_EQ (instance.getControl (symbol.toRawUTF8()), value) << symbol;
    }

    /** The state of an instance whose ports were set to these values and ran a block, with its port values. */
    LilvState* savedWith (const PortValues& values)
    {
        // Gone when this returns; the state stands on its own and the caller releases it with
        // lilv_state_free.
        tarvo::test::Lv2Instance source (world, plugin);
        EXPECT_TRUE (source.isValid());
        for (const auto& [symbol, value] : values)
            EXPECT_TRUE (source.setControl (symbol.toRawUTF8(), value));
        // The plug-in reads its ports only while it runs. Without this block the port values in
        // the state would be the new ones, but the plug-in's own part could still hold the
        // defaults.
        source.runBlock (blockLength);
        return source.saveState (true);
    }

    // Members are built in this order: the plug-in is looked up in the world, and belongs to it.
    tarvo::test::Lv2World world{ juce::File (TARVO_LV2_BUNDLE) };
    const LilvPlugin* plugin = world.findPlugin (pluginUri);
    // Two channels, the same signal for each render, so that a difference in the output comes from
    // the plug-in's settings.
    const juce::AudioBuffer<float> input = tarvo::test::TestSignal{}.render (2, numBlocks* blockLength);
};
}   // namespace

// Reads the plug-in's data as a host does before it makes an instance: the kind of each port, its
// name, range, unit and value labels. An in-process processor supplies the texts to compare the
// labels with.
TEST_F (Lv2ControlPorts, EachParameterIsAControlInputPortWithWhatHostsShow)
{
    // Each node made here belongs to the test and is released at its end.
    const auto uri = [this] (const char* text) { return lilv_new_uri (world.get(), text); };
    auto* inputClass = uri (LV2_CORE__InputPort);
    auto* controlClass = uri (LV2_CORE__ControlPort);
    auto* toggled = uri (LV2_CORE__toggled);
    auto* enumeration = uri (LV2_CORE__enumeration);
    auto* integer = uri (LV2_CORE__integer);
    auto* unitPredicate = uri ("http://lv2plug.in/ns/extensions/units#unit");

    struct Expected
    {
        const char* symbol;
        const char* name;
        float defaultValue;
        bool isToggled, isEnumeration;
        juce::String unit;
    };
    // Type starts at 1/24, its first name, and not at 0, which has no label. The fraction unit is
    // defined by the plug-in under its own URI.
    const Expected expected[] = {
        { "drive", "Amount", 0.0f, false, false, pluginUri + ":fraction" },
        { "bypass", "Bypass", 0.0f, true, false, {} },
        { "type", "Type", 1.0f / 24.0f, false, true, {} },
    };

    // After the wrapper's own ports, in the parameters' order.
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // The count is unsigned: with fewer than three ports, numPorts - 3 below would wrap round to a
    // huge index.
    ASSERT_GE (numPorts, 3u);
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.symbol);
        auto* symbol = lilv_new_string (world.get(), e.symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr);

        // The last three ports: of 9, say, drive would be 6, bypass 7 and type 8.
        EXPECT_EQ (lilv_port_get_index (plugin, port), numPorts - 3 + (uint32_t) i);
        EXPECT_TRUE (lilv_port_is_a (plugin, port, inputClass));
        EXPECT_TRUE (lilv_port_is_a (plugin, port, controlClass));
        // This node is a copy to be freed, unlike the port, which belongs to the plug-in.
        auto* name = lilv_port_get_name (plugin, port);
        EXPECT_STREQ (lilv_node_as_string (name), e.name);
        lilv_node_free (name);

        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        // Hands out up to three new nodes, freed below once their values are compared.
        lilv_port_get_range (plugin, port, &def, &min, &max);
        ASSERT_NE (def, nullptr);
        ASSERT_NE (min, nullptr);
        ASSERT_NE (max, nullptr);
        EXPECT_EQ (lilv_node_as_float (def), e.defaultValue);
        EXPECT_EQ (lilv_node_as_float (min), 0.0f);
        EXPECT_EQ (lilv_node_as_float (max), 1.0f);
        for (auto* node : { def, min, max })
            lilv_node_free (node);

        EXPECT_EQ (lilv_port_has_property (plugin, port, toggled), e.isToggled);
        EXPECT_EQ (lilv_port_has_property (plugin, port, enumeration), e.isEnumeration);
        // A host may round an integer port to whole numbers, which would leave only 0 and 1 of
        // Type's values.
        EXPECT_FALSE (lilv_port_has_property (plugin, port, integer));

        auto* units = lilv_port_get_value (plugin, port, unitPredicate);
        EXPECT_EQ (lilv_nodes_size (units), e.unit.isEmpty() ? 0u : 1u);
        if (! e.unit.isEmpty() && lilv_nodes_size (units) == 1)
        {
            EXPECT_EQ (juce::String (lilv_node_as_uri (lilv_nodes_get_first (units))), e.unit);
        }
        lilv_nodes_free (units);

        // Type: the eight names at the values the parameter stores for them, the texts a VST3 host shows.
        auto* points = lilv_port_get_scale_points (plugin, port);
        std::map<juce::String, float> labels;
        LILV_FOREACH (scale_points, p, points)
        {
            const auto* point = lilv_scale_points_get (points, p);
            labels[lilv_node_as_string (lilv_scale_point_get_label (point))] =
                lilv_node_as_float (lilv_scale_point_get_value (point));
        }
        lilv_scale_points_free (points);
        if (e.isEnumeration)
        {
            // Made here only to turn a value into text through the parameter itself.
            DistortionAudioProcessor processor;
            const auto names = SaturationType::names();
            // Equal counts, together with the lookup of each name below, rule out labels beyond
            // the names.
            ASSERT_EQ (labels.size(), (size_t) names.size());
            for (int n = 0; n < names.size(); ++n)
            {
                // Fatal, because the at() calls after it would throw for a missing label.
                ASSERT_EQ (labels.count (names[n]), 1u) << names[n];
                // From 1/24 for the first name to 8/24 for the eighth, well short of the port's
                // maximum of 1. The comparison is exact, so the number written in the Turtle has
                // to parse to this very float.
                EXPECT_EQ (labels.at (names[n]), (float) (n + 1) / 24.0f) << names[n];
                EXPECT_EQ (processor.state.getParameter (TYPE)->getText (labels.at (names[n]), 64), names[n]);
            }
        }
        else
        {
            EXPECT_TRUE (labels.empty());
        }
    }

    // Not also patch properties, which Ardour would show as a second control of each that follows nothing.
    for (const auto* predicate : { LV2_PATCH__writable, LV2_PATCH__readable })
    {
        auto* p = uri (predicate);
        // The null object matches anything, so this finds each property the plug-in lists under
        // the predicate.
        auto* properties = lilv_world_find_nodes (world.get(), lilv_plugin_get_uri (plugin), p, nullptr);
        EXPECT_EQ (lilv_nodes_size (properties), 0u) << predicate;
        lilv_nodes_free (properties);
        lilv_node_free (p);
    }

    for (auto* node :
         std::initializer_list<LilvNode*>{ inputClass, controlClass, toggled, enumeration, integer, unitPredicate })
        lilv_node_free (node);
}

TEST_F (Lv2ControlPorts, APortChangeSoundsAsTheSameVst3ChangeAtTheSameSample)
{
    // One change in mid-stream, several of one port, Type changed under a steady Amount, two ports
    // changed before the same block, and bypass switched on for blocks 6 to 8 and off again from
    // 9.
    const std::vector<std::vector<Change>> cases{
        { { 3, "drive", 0.7f } },
        { { 0, "drive", 0.5f }, { 5, "drive", 1.0f }, { 8, "drive", 0.25f } },
        { { 0, "drive", 0.6f }, { 4, "type", sinner } },
        { { 2, "type", 8.0f / 24.0f }, { 2, "drive", 0.9f }, { 7, "type", 3.0f / 24.0f } },
        { { 0, "drive", 0.7f }, { 6, "bypass", 1.0f }, { 9, "bypass", 0.0f } },
    };
    // The same input with the ports left at their defaults, to show that a case is audible.
    const auto unchanged = renderLv2 ({});

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE ("case " + std::to_string (i));
        const auto lv2 = renderLv2 (cases[i]);
        const auto vst3 = renderVst3 (cases[i]);
        // Also catches a VST3 that could not be loaded or prepared, whose render is empty.
        ASSERT_EQ (lv2.getNumSamples(), vst3.getNumSamples());
        EXPECT_TRUE (sameSamples (lv2, vst3));
        // The changes reach the sound at all.
        EXPECT_FALSE (sameSamples (lv2, unchanged));
    }
}

// Saves a project, then loads it into fresh instances in both orders a host may use. Ports and
// state carry the same values here, so the order must make no difference to the ports or to a
// single sample.
TEST_F (Lv2ControlPorts, AProjectComesBackWithItsValuesWhetherPortsOrStateComeFirst)
{
    // The first two differ in bypass alone, so a lost bypass value shows up in the ports even if
    // it did not in the sound.
    const PortValues saved[] = {
        { { DRIVE, 0.7f }, { TYPE, sinner }, { BYPASS, 1.0f } },
        { { DRIVE, 0.7f }, { TYPE, sinner }, { BYPASS, 0.0f } },
        { { DRIVE, 0.3f }, { TYPE, 2.0f / 24.0f }, { BYPASS, 0.0f } },
    };
    const auto unchanged = renderLv2 ({});

    for (const auto& values : saved)
    {
        auto* state = savedWith (values);
        ASSERT_NE (state, nullptr);
        const auto expected = renderWithPorts (values);
        // A bypassed plug-in need not sound different from one at its defaults, so audibility is
        // asked only of the others.
        if (values.at (BYPASS) == 0.0f)
        {
            EXPECT_FALSE (sameSamples (expected, unchanged));
        }

        // The state is only read by these calls, so one serves both orders and is freed after the
        // loop.
        for (const bool portsFirst : { true, false })
        {
            SCOPED_TRACE (portsFirst ? "ports, then state" : "state, then ports");
            tarvo::test::Lv2Instance restored (world, plugin);
            ASSERT_TRUE (restored.isValid());
            if (portsFirst)
                restored.setPortValues (state);
            restored.restoreState (state);
            if (! portsFirst)
                restored.setPortValues (state);

            // Checked before any block has run. The render after it is this instance's first, as
            // it was for the expected sound, so both start from the same point.
            expectPorts (restored, values);
            EXPECT_TRUE (sameSamples (render (restored), expected));
        }
        lilv_state_free (state);
    }
}

TEST_F (Lv2ControlPorts, WhicheverOfPortsAndStateComesLastStands)
{
    // Bypass is off in both sets, so that the difference between them can be heard.
    const PortValues stateValues{ { DRIVE, 0.8f }, { TYPE, 4.0f / 24.0f }, { BYPASS, 0.0f } };
    const PortValues portValues{ { DRIVE, 0.4f }, { TYPE, sinner }, { BYPASS, 0.0f } };
    auto* state = savedWith (stateValues);
    ASSERT_NE (state, nullptr);

    for (const bool stateLast : { true, false })
    {
        SCOPED_TRACE (stateLast ? "ports, then state" : "state, then ports");
        tarvo::test::Lv2Instance instance (world, plugin);
        ASSERT_TRUE (instance.isValid());
        // A block first, as a running session plays before the user loads something.
        instance.runBlock (blockLength);
        if (stateLast)
        {
            for (const auto& [symbol, value] : portValues)
                instance.setControl (symbol.toRawUTF8(), value);
            // The host does not touch its port floats here, so they may still hold 0.4 and 6/24
            // when the next block runs. The plug-in has to let the state win over port values it
            // has not yet seen in a block.
            instance.restoreState (state);
        }
        else
        {
            instance.restoreState (state);
            for (const auto& [symbol, value] : portValues)
                instance.setControl (symbol.toRawUTF8(), value);
        }
        // Takes in the last values before the comparison starts. The reference below runs its two
        // blocks in the same places.
        instance.runBlock (blockLength);

        // What it plays from now on is what a fresh instance plays with the last values from its second block.
        tarvo::test::Lv2Instance reference (world, plugin);
        // The reference only ever gets port values, so it does not depend on restoring a state.
        ASSERT_TRUE (reference.isValid());
        reference.runBlock (blockLength);
        for (const auto& [symbol, value] : stateLast ? stateValues : portValues)
            reference.setControl (symbol.toRawUTF8(), value);
        reference.runBlock (blockLength);
        // Both have now run two blocks of silence, the second with the final values, and play the
        // whole input from their third block on.
        EXPECT_TRUE (sameSamples (render (instance), render (reference)));
    }
    lilv_state_free (state);
}

TEST_F (Lv2ControlPorts, AProjectSavedWithThePropertyFormLoadsWithItsValues)
{
    // The state as the plug-in saved it before it had these ports: the wrapper's base-64 text of the blob
    // under its state key, and no port values but those of the wrapper's own ports.
    DistortionAudioProcessor edited;
    // Set straight on a processor in this process, normalised like the port values; its state blob
    // is the same format the LV2 wrapper stores.
    edited.state.getParameter (DRIVE)->setValue (0.7f);
    edited.state.getParameter (TYPE)->setValue (sinner);
    edited.state.getParameter (BYPASS)->setValue (0.0f);
    juce::MemoryBlock blob;
    edited.getStateInformation (blob);
    const auto ttl = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                     "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                     "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                     "<urn:tarvo:project> a pset:Preset ; lv2:appliesTo <" +
                     pluginUri +
                     "> ;\n"
                     "  lv2:port [ lv2:symbol \"enabled\" ; pset:value 1.0 ] , "
                     "[ lv2:symbol \"freeWheeling\" ; pset:value 0.0 ] ;\n"
                     "  state:state [ <" +
                     pluginUri + ":StateString> \"" + blob.toBase64Encoding() + "\" ] .\n";
    // Null if the text does not parse. Mapped with the world's own map, so its type numbers agree
    // with those the instance compares.
    auto* state = lilv_state_new_from_string (world.get(), world.getMap(), ttl.toRawUTF8());
    ASSERT_NE (state, nullptr);

    tarvo::test::Lv2Instance restored (world, plugin);
    ASSERT_TRUE (restored.isValid());
    // The saved ports do not include these parameters, so drive stays at 0 and type at 1/24. The
    // state restored next has to outlast those untouched defaults when the first block runs.
    restored.setPortValues (state);   // as Ardour does: the ports, then the state
    restored.restoreState (state);
    lilv_state_free (state);

    // Bypass is left out because its default is the 0 that was saved.
    const auto expected = renderWithPorts ({ { DRIVE, 0.7f }, { TYPE, sinner } });
    // Guards the comparison below: if these values sounded like the defaults, a state that was
    // ignored would pass.
    EXPECT_FALSE (sameSamples (expected, renderLv2 ({})));
    EXPECT_TRUE (sameSamples (render (restored), expected));
}

TEST_F (Lv2ControlPorts, EachFactoryPresetSetsThePortsAndTheSound)
{
    for (const auto& preset : getFactoryPresets())
    {
        SCOPED_TRACE (preset.name.toStdString());
        // The slug has to match the preset's URI in the bundle; a mismatch gives a null state.
        auto* state = world.loadPresetState (pluginUri + ":preset-" + preset.slug);
        ASSERT_NE (state, nullptr);

        // The amount is already normalised and goes to the port as it is, while the type is first
        // turned into its fraction.
        const PortValues values{ { DRIVE, preset.amount }, { BYPASS, 0.0f }, { TYPE, preset.getNormalisedType() } };
        const auto expected = renderWithPorts (values);

        // A host that applies only the port values, and one that applies the state too.
        for (const bool withState : { false, true })
        {
            SCOPED_TRACE (withState ? "ports and state" : "ports only");
            tarvo::test::Lv2Instance instance (world, plugin);
            ASSERT_TRUE (instance.isValid());
            // On its own this has to be enough, so the port values in the preset's Turtle are
            // checked against the preset table. With the state added, a blob that disagreed with
            // them would change the sound.
            instance.setPortValues (state);
            if (withState)
                instance.restoreState (state);
            expectPorts (instance, values);
            EXPECT_TRUE (sameSamples (render (instance), expected));
        }
        // Freed once per preset, after both kinds of host have used it.
        lilv_state_free (state);
    }
}
