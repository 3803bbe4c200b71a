// The factory presets as hosts load them: each VST3 preset file through the built VST3's component and
// controller, each LV2 preset through lilv into the built LV2, and each must leave exactly its values.

#include "FactoryPresets.h"
#include "host/Lv2LilvHost.h"
#include "host/Vst3TestHost.h"

#include <gtest/gtest.h>

#include <set>

using namespace Steinberg;

namespace
{
const juce::String pluginUri = tarvo::test::lv2PluginUri;

/** A .vstpreset file read by the layout of the VST3 SDK's PresetFile: "VST3", version, the class id as
    32 ASCII characters, the offset of the chunk list; the list is "List", a count and entries of an id,
    an offset and a size. */
struct Vst3PresetFile
{
    juce::String classId;
    std::map<juce::String, juce::MemoryBlock> chunks;

    static std::optional<Vst3PresetFile> read (const juce::MemoryBlock& file)
    {
        const auto* data = static_cast<const char*> (file.getData());
        const auto size = (juce::int64) file.getSize();
        if (size < 48 || std::memcmp (data, "VST3", 4) != 0 || juce::ByteOrder::littleEndianInt (data + 4) != 1)
            return {};

        Vst3PresetFile result;
        result.classId = juce::String (data + 8, 32);
        const auto listOffset = (juce::int64) juce::ByteOrder::littleEndianInt64 (data + 40);
        if (listOffset < 48 || listOffset + 8 > size || std::memcmp (data + listOffset, "List", 4) != 0)
            return {};

        const auto count = (juce::int64) juce::ByteOrder::littleEndianInt (data + listOffset + 4);
        if (listOffset + 8 + count * 20 != size)
            return {};

        for (juce::int64 i = 0; i < count; ++i)
        {
            const auto* entry = data + listOffset + 8 + i * 20;
            const auto offset = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 4);
            const auto length = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 12);
            if (offset < 48 || length < 0 || offset + length > listOffset)
                return {};
            result.chunks[juce::String (entry, 4)] = juce::MemoryBlock (data + offset, (size_t) length);
        }
        return result;
    }
};

juce::String toHex (const TUID id)
{
    juce::String text;
    for (int i = 0; i < 16; ++i)
        text << juce::String::toHexString ((juce::uint8) id[i]).paddedLeft ('0', 2).toUpperCase();
    return text;
}
}   // namespace

TEST (FactoryPresets, OnePerTypeAtAnAudibleAmount)
{
    std::set<int> types;
    std::set<juce::String> names, slugs;
    for (const auto& preset : getFactoryPresets())
    {
        types.insert (preset.type);
        names.insert (preset.name);
        slugs.insert (preset.slug);
        EXPECT_GT (preset.amount, 0.0f) << preset.name;
        EXPECT_LE (preset.amount, 1.0f) << preset.name;
    }
    EXPECT_EQ (types, (std::set<int>{ 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ (names.size(), getFactoryPresets().size());
    EXPECT_EQ (slugs.size(), getFactoryPresets().size());
}

TEST (FactoryPresets, EachVst3PresetFileLoadsItsValuesIntoTheBuiltPlugIn)
{
    tarvo::test::Vst3Module module (juce::File (TARVO_VST3_BUNDLE));
    ASSERT_TRUE (module.isLoaded()) << module.getError();
    TUID componentId{};
    ASSERT_TRUE (module.findClass (kVstAudioEffectClass, componentId));

    const juce::File folder (TARVO_VST3_PRESET_DIR);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.vstpreset"), (int) getFactoryPresets().size());

    for (const auto& preset : getFactoryPresets())
    {
        SCOPED_TRACE (preset.name.toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (folder.getChildFile (preset.name + ".vstpreset").loadFileAsData (bytes));
        const auto file = Vst3PresetFile::read (bytes);
        ASSERT_TRUE (file.has_value());
        EXPECT_EQ (file->classId, toHex (componentId));
        ASSERT_EQ (file->chunks.count ("Comp"), 1u);

        tarvo::test::Vst3Plugin plugin (module);
        ASSERT_TRUE (plugin.isValid()) << plugin.getError();
        ASSERT_TRUE (plugin.restoreState (file->chunks.at ("Comp")));
        // Loading a preset is no edit of the user's: the plug-in tells a VST3 host nothing about it.
        EXPECT_EQ (plugin.handler.edits.load(), 0);

        std::map<juce::String, double> values;
        for (const auto& info : plugin.getParameterInfos())
            if ((info.flags & Vst::ParameterInfo::kIsBypass) == 0)
                values[tarvo::test::toJuceString (info.title)] = plugin.controller->getParamNormalized (info.id);

        EXPECT_NEAR (values["Amount"], preset.amount, 1e-6);
        EXPECT_NEAR (values["Bypass"], 0.0, 1e-6);
        EXPECT_NEAR (values["Type"], preset.getNormalisedType(), 1e-6);

        // What the component saves again is what the file holds: the files are the plug-in's own state.
        EXPECT_EQ (plugin.getComponentState(), file->chunks.at ("Comp"));
    }
}

TEST (FactoryPresets, EachLv2PresetLoadsItsValuesIntoTheBuiltPlugIn)
{
    tarvo::test::Lv2World world{ juce::File (TARVO_LV2_BUNDLE) };
    const auto* plugin = world.findPlugin (pluginUri);
    ASSERT_NE (plugin, nullptr);

    // Hosts list what the manifest lists: the presets and nothing else.
    auto* presetClass = lilv_new_uri (world.get(), "http://lv2plug.in/ns/ext/presets#Preset");
    auto* listed = lilv_plugin_get_related (plugin, presetClass);
    EXPECT_EQ (lilv_nodes_size (listed), getFactoryPresets().size());
    lilv_nodes_free (listed);
    lilv_node_free (presetClass);

    for (const auto& preset : getFactoryPresets())
    {
        SCOPED_TRACE (preset.name.toStdString());
        auto* uri = lilv_new_uri (world.get(), (pluginUri + ":preset-" + preset.slug).toRawUTF8());
        lilv_world_load_resource (world.get(), uri);
        auto* state = lilv_state_new_from_world (world.get(), world.getMap(), uri);
        lilv_node_free (uri);
        ASSERT_NE (state, nullptr);
        EXPECT_STREQ (lilv_state_get_label (state), preset.name.toRawUTF8());

        tarvo::test::Lv2Instance instance (world, plugin);
        ASSERT_TRUE (instance.isValid());
        instance.run();
        instance.restoreState (state);
        lilv_state_free (state);

        const auto reported = instance.run();
        ASSERT_EQ (reported.size(), 3u);
        EXPECT_FLOAT_EQ (reported.at (pluginUri + ":drive"), preset.amount);
        EXPECT_FLOAT_EQ (reported.at (pluginUri + ":bypass"), 0.0f);
        EXPECT_FLOAT_EQ (reported.at (pluginUri + ":type"), preset.getNormalisedType());
    }
}
