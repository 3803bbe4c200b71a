// What LV2 hosts read about the plug-in before they load it, read through lilv from the built bundle.

#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "host/Lv2LilvHost.h"

#include <gtest/gtest.h>

namespace
{
// Held as a juce::String so that a parameter's symbol can be joined on with +, as in pluginUri +
// ":type".
const juce::String pluginUri = tarvo::test::lv2PluginUri;

// Each test gets a fixture of its own, so the bundle is loaded afresh for each one and nothing is
// shared between tests. The two helpers query the world directly and return copies, so a result
// stays valid after the nodes are freed.
class Lv2Metadata : public ::testing::Test
{
protected:
    /** The objects of subject's predicate, as text. */
    juce::StringArray objects (const juce::String& subject, const char* predicate)
    {
        // Nodes made with lilv_new_uri belong to the caller, so each one is freed before the
        // return.
        auto* s = lilv_new_uri (world.get(), subject.toRawUTF8());
        auto* p = lilv_new_uri (world.get(), predicate);
        juce::StringArray result;
        // The null object is the wildcard: the query gives whatever stands third in triples with
        // this subject and predicate. Without a match the loop runs zero times and the result is
        // an empty array.
        auto* nodes = lilv_world_find_nodes (world.get(), s, p, nullptr);
        LILV_FOREACH (nodes, i, nodes)
        result.add (lilv_node_as_string (lilv_nodes_get (nodes, i)));
        // The texts were copied into result above; the pointers from lilv_node_as_string die with
        // this collection.
        lilv_nodes_free (nodes);
        lilv_node_free (p);
        lilv_node_free (s);
        return result;
    }

    /** label -> value of the scale points of a parameter. */
    std::map<juce::String, float> scalePoints (const juce::String& parameter)
    {
        std::map<juce::String, float> result;
        auto* s = lilv_new_uri (world.get(), parameter.toRawUTF8());
        auto* scalePoint = lilv_new_uri (world.get(), "http://lv2plug.in/ns/lv2core#scalePoint");
        auto* label = lilv_new_uri (world.get(), "http://www.w3.org/2000/01/rdf-schema#label");
        auto* value = lilv_new_uri (world.get(), "http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
        // The lookup takes two steps, because a scale point is a node of its own: first the
        // parameter's points, then the label and value of each. A point labelled "Tube" with the
        // value 0.0833 becomes the entry "Tube" -> 0.0833.
        auto* points = lilv_world_find_nodes (world.get(), s, scalePoint, nullptr);
        LILV_FOREACH (nodes, i, points)
        {
            // Borrowed from points and freed along with it, unlike l and v below, which
            // lilv_world_get hands to the caller.
            const auto* point = lilv_nodes_get (points, i);
            auto* l = lilv_world_get (world.get(), point, label, nullptr);
            auto* v = lilv_world_get (world.get(), point, value, nullptr);
            // A point without a label or a value is left out, and of two points with one label the
            // later wins. Either makes the map smaller, which the tests notice when they compare
            // its size or the whole map.
            if (l != nullptr && v != nullptr)
                result[lilv_node_as_string (l)] = lilv_node_as_float (v);
            lilv_node_free (l);
            lilv_node_free (v);
        }
        lilv_nodes_free (points);
        for (auto* node : { s, scalePoint, label, value })
            lilv_node_free (node);
        return result;
    }

    // Runs after the members are constructed, so plugin is already looked up here. It may be null;
    // the tests assert that themselves before they use it.
    void SetUp() override
    {
        // The plug-in's own Turtle (its rdfs:seeAlso files) in the world, where the queries below look.
        if (plugin != nullptr)
            lilv_world_load_resource (world.get(), lilv_plugin_get_uri (plugin));
    }

    // Must stay declared before plugin: members are initialised in order, plugin's initialiser
    // searches this world, and what it finds belongs to the world.
    tarvo::test::Lv2World world{ juce::File (TARVO_LV2_BUNDLE) };
    const LilvPlugin* plugin = world.findPlugin (pluginUri);
};
}   // namespace

TEST_F (Lv2Metadata, IsADistortionPlugInByAMakerWithoutAFilePathForAnAddress)
{
    ASSERT_NE (plugin, nullptr);
    // The class and its URI belong to the world and are not freed, while the author's name and
    // address below are the caller's.
    const auto* pluginClass = lilv_plugin_get_class (plugin);
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (pluginClass)),
                  "http://lv2plug.in/ns/lv2core#DistortionPlugin");

    auto* name = lilv_plugin_get_author_name (plugin);
    ASSERT_NE (name, nullptr);
    EXPECT_STREQ (lilv_node_as_string (name), "Morvish Audio");
    lilv_node_free (name);

    // The maker publishes no address: none is given, rather than the path of the bundle's own file.
    auto* email = lilv_plugin_get_author_email (plugin);
    // The streamed text is evaluated only when the expectation fails, so lilv_node_as_string never
    // sees the null that a pass means.
    EXPECT_EQ (email, nullptr) << lilv_node_as_string (email);
    lilv_node_free (email);
}

TEST_F (Lv2Metadata, ParametersCarryTheProductsTextsAtTheValuesHostsStore)
{
    ASSERT_NE (plugin, nullptr);
    // The eight names stand at n/24, counted from 1: "Clean" at 1/24 (about 0.0417), "Sinner" at
    // 6/24 (0.25), "TarvoX" at 8/24 (about 0.3333).
    const auto type = scalePoints (pluginUri + ":type");
    const juce::StringArray names{ "Clean", "Tube", "Tube 2", "Hard", "Soft", "Sinner", "Sinner2", "TarvoX" };
    ASSERT_EQ (type.size(), (size_t) names.size());
    for (int n = 1; n <= names.size(); ++n)
    {
        // Asserted first, because at() would throw on a missing label and end the test without
        // naming it.
        ASSERT_EQ (type.count (names[n - 1]), 1u) << names[n - 1];
        EXPECT_FLOAT_EQ (type.at (names[n - 1]), (float) n / 24.0f) << names[n - 1];
    }

    const auto bypass = scalePoints (pluginUri + ":bypass");
    EXPECT_EQ (bypass, (std::map<juce::String, float>{ { "Off", 0.0f }, { "On", 1.0f } }));

    // The same texts the plug-in gives a VST3 host for those values.
    DistortionAudioProcessor processor;
    // Each scale point goes back through the processor: its value must give its own label again,
    // such as 0.25 giving "Sinner". 128 is the longest text asked for.
    for (const auto& [id, points] : { std::pair{ TYPE, type }, std::pair{ BYPASS, bypass } })
        for (const auto& [label, value] : points)
            EXPECT_EQ (processor.state.getParameter (id)->getText (value, 128), label) << id << " " << value;

    // Amount keeps its 0..1 range; its unit converts to percent by a factor of 100.
    EXPECT_EQ (objects (pluginUri + ":drive", "http://lv2plug.in/ns/lv2core#minimum"), juce::StringArray ("0.0"));
    // Both bounds are compared as the text in the Turtle, so "1" would not match, and the array
    // must hold exactly one object.
    EXPECT_EQ (objects (pluginUri + ":drive", "http://lv2plug.in/ns/lv2core#maximum"), juce::StringArray ("1.0"));
    const auto units = objects (pluginUri + ":drive", "http://lv2plug.in/ns/extensions/units#unit");
    ASSERT_EQ (units.size(), 1);
    auto* unit = lilv_new_uri (world.get(), units[0].toRawUTF8());
    auto* conversion = lilv_new_uri (world.get(), "http://lv2plug.in/ns/extensions/units#conversion");
    auto* to = lilv_new_uri (world.get(), "http://lv2plug.in/ns/extensions/units#to");
    auto* factor = lilv_new_uri (world.get(), "http://lv2plug.in/ns/extensions/units#factor");
    // The path leads from the unit to its conversion and from there to target and factor: a drive
    // of 0.5 times 100 reads as 50 percent.
    auto* c = lilv_world_get (world.get(), unit, conversion, nullptr);
    ASSERT_NE (c, nullptr);
    auto* target = lilv_world_get (world.get(), c, to, nullptr);
    auto* f = lilv_world_get (world.get(), c, factor, nullptr);
    ASSERT_NE (target, nullptr);
    ASSERT_NE (f, nullptr);
    EXPECT_STREQ (lilv_node_as_uri (target), "http://lv2plug.in/ns/extensions/units#pc");
    EXPECT_FLOAT_EQ (lilv_node_as_float (f), 100.0f);
    for (auto* node : { unit, conversion, to, factor, c, target, f })
        lilv_node_free (node);
}
