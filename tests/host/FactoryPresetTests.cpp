// The factory presets as hosts load them: each VST3 preset file through the built VST3's component and
// controller, each LV2 preset through lilv into the built LV2, and each must leave exactly its values.

#include "FactoryPresets.h"
#include "host/Lv2LilvHost.h"
#include "host/Vst3PresetFile.h"
#include "host/Vst3TestHost.h"

#include <gtest/gtest.h>

#include <set>

using namespace Steinberg;

namespace
{
const juce::String pluginUri = tarvo::test::lv2PluginUri;

// Writes the class ID in the form the preset file's header is compared with: two upper-case digits
// per byte in array order, 32 characters with no separators.
juce::String toHex (const TUID id)
{
    juce::String text;
    // A byte below 0x10 needs the padding: 0x0A first gives "a", then "0a", then "0A".
    for (int i = 0; i < 16; ++i)
        text << juce::String::toHexString ((juce::uint8) id[i]).paddedLeft ('0', 2).toUpperCase();
    return text;
}
}   // namespace

TEST (FactoryPresets, OnePerTypeAtAnAudibleAmount)
{
    std::set<int> types;
    // Sets drop duplicates, so the size checks after the loop fail if two presets share a name or
    // a slug. The tests below find the VST3 file by name and the LV2 preset by slug, so both must
    // be unique.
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
    // Catches a surplus file, which the loop below would never open; a missing one fails there
    // when it is loaded.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.vstpreset"), (int) getFactoryPresets().size());

    for (const auto& preset : getFactoryPresets())
    {
        SCOPED_TRACE (preset.name.toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (folder.getChildFile (preset.name + ".vstpreset").loadFileAsData (bytes));
        const auto file = tarvo::test::Vst3PresetFile::read (bytes);
        ASSERT_TRUE (file.has_value());
        EXPECT_EQ (file->classId, toHex (componentId));
        // Fatal, because the chunk is fetched below with at(), which throws when the key is
        // absent.
        ASSERT_EQ (file->chunks.count ("Comp"), 1u);

        // A new instance for each preset, so that no value left by the one before can make a check
        // pass.
        tarvo::test::Vst3Plugin plugin (module);
        ASSERT_TRUE (plugin.isValid()) << plugin.getError();
        ASSERT_TRUE (plugin.restoreState (file->chunks.at ("Comp")));
        // Loading a preset is no edit of the user's: the plug-in tells a VST3 host nothing about it.
        EXPECT_EQ (plugin.handler.edits.load(), 0);

        // Keyed by title. The parameter flagged kIsBypass is left out, as one with the same title
        // as another would overwrite its entry.
        std::map<juce::String, double> values;
        for (const auto& info : plugin.getParameterInfos())
            if ((info.flags & Vst::ParameterInfo::kIsBypass) == 0)
                values[tarvo::test::toJuceString (info.title)] = plugin.controller->getParamNormalized (info.id);

        EXPECT_NEAR (values["Amount"], preset.amount, 1e-6);
        EXPECT_NEAR (values["Bypass"], 0.0, 1e-6);
        // The controller reports values from 0 to 1, so the type is compared in its normalised
        // form, not as the number 1 to 8.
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
    // The caller owns both the returned collection and the class node, so both are freed here.
    auto* listed = lilv_plugin_get_related (plugin, presetClass);
    EXPECT_EQ (lilv_nodes_size (listed), getFactoryPresets().size());
    lilv_nodes_free (listed);
    lilv_node_free (presetClass);

    for (const auto& preset : getFactoryPresets())
    {
        SCOPED_TRACE (preset.name.toStdString());
        // The URI is built from the slug, while the label checked below is the display name.
        auto* state = world.loadPresetState (pluginUri + ":preset-" + preset.slug);
        ASSERT_NE (state, nullptr);
        EXPECT_STREQ (lilv_state_get_label (state), preset.name.toRawUTF8());

        tarvo::test::Lv2Instance instance (world, plugin);
        ASSERT_TRUE (instance.isValid());
        // This run's report is dropped: only the one made after the restore is checked.
        instance.run();
        instance.restoreState (state);
        lilv_state_free (state);

        const auto reported = instance.run();
        // Exactly the three parameters below must be reported, so an extra one fails too.
        ASSERT_EQ (reported.size(), 3u);
        EXPECT_FLOAT_EQ (reported.at (pluginUri + ":drive"), preset.amount);
        EXPECT_FLOAT_EQ (reported.at (pluginUri + ":bypass"), 0.0f);
        EXPECT_FLOAT_EQ (reported.at (pluginUri + ":type"), preset.getNormalisedType());
    }
}
