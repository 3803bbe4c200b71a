/*
 * Plays the part of a small LV2 host: it loads a bundle into a lilv world, instantiates the
 * plug-in with ports connected to memory it owns, and runs it block by block. Control values,
 * audio and patch messages are written into that memory between blocks, and the plug-in reads them
 * in the next run. Output messages are read by run() and ignored by runBlock(), and both then
 * start an empty input sequence. All URIs go through the world's single map, so the numbers in
 * messages, options and states agree. The world therefore has to outlive its instances.
 */
#include "Lv2LilvHost.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <limits>

namespace tarvo::test
{
// Loads named bundles only, never the whole LV2 path, so an installed copy of the plug-in cannot
// be picked up in place of the one given. A specification that is not installed is skipped.
Lv2World::Lv2World (const juce::File& bundle) : world (lilv_world_new())
{
    // The LV2 specifications themselves, for the classes and units the plug-in's Turtle names.
    for (const auto* spec : { "/usr/lib/lv2/core.lv2/", "/usr/lib/lv2/units.lv2/", "/usr/lib/lv2/presets.lv2/" })
        if (juce::File (spec).isDirectory())
        {
            auto* node = lilv_new_file_uri (world, nullptr, spec);
            lilv_world_load_bundle (world, node);
            lilv_node_free (node);
        }

    // lilv takes a bundle's URI with its trailing slash, since file names in the manifest are
    // resolved against it.
    const auto path = bundle.getFullPathName() + "/";
    auto* bundleNode = lilv_new_file_uri (world, nullptr, path.toRawUTF8());
    lilv_world_load_bundle (world, bundleNode);
    lilv_node_free (bundleNode);
    // What lilv_world_load_all does after loading the bundles: the specifications' own data and the plug-in
    // classes they define.
    lilv_world_load_specifications (world);
    lilv_world_load_plugin_classes (world);
}

// Takes the plug-ins found in it along, so pointers from findPlugin end here.
Lv2World::~Lv2World() { lilv_world_free (world); }

// Null when no loaded bundle has the URI. The result belongs to the world and is not freed by the
// caller.
const LilvPlugin* Lv2World::findPlugin (const juce::String& uri) const
{
    auto* node = lilv_new_uri (world, uri.toRawUTF8());
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    lilv_node_free (node);
    return plugin;
}

LilvState* Lv2World::loadPresetState (const juce::String& presetUri)
{
    auto* uri = lilv_new_uri (world, presetUri.toRawUTF8());
    // The manifest only names a preset and links to its file. Without loading that, the state
    // below would find no values to read.
    lilv_world_load_resource (world, uri);
    // A new state for the caller to free, or null if there is no such preset.
    auto* state = lilv_state_new_from_world (world, &map, uri);
    lilv_node_free (uri);
    return state;
}

// Null for a number that was never handed out.
const char* Lv2World::unmapUrid (LV2_URID urid) const
{
    const std::lock_guard<std::mutex> lock (urisLock);
    return urid < names.size() ? names[urid].c_str() : nullptr;
}

// Gives each URI one lasting number, which is also its index in names. With 12 names so far, a new
// URI gets 12 and is stored at index 12; asked again, it gets 12 and nothing is added.
LV2_URID Lv2World::mapCallback (LV2_URID_Map_Handle handle, const char* uri)
{
    auto& self = *static_cast<Lv2World*> (handle);
    // Held over both containers, so that they cannot get out of step when the plug-in maps from
    // another thread.
    const std::lock_guard<std::mutex> lock (self.urisLock);
    const auto [it, inserted] = self.uris.emplace (uri, (LV2_URID) self.names.size());
    if (inserted)
        self.names.emplace_back (uri);
    return it->second;
}

const char* Lv2World::unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    return static_cast<Lv2World*> (handle)->unmapUrid (urid);
}

// Leaves the instance null if there is no plug-in or it refuses to start. Otherwise the order
// counts: features, instance, buffers, connected ports, and activation last.
Lv2Instance::Lv2Instance (Lv2World& w, const LilvPlugin* p, int maxBlockSize, double sampleRate)
    : world (w), plugin (p), maxBlock (maxBlockSize)
{
    if (plugin == nullptr)
        return;

    const auto atomInt = world.mapUri (LV2_ATOM__Int);
    // An entry of zeros ends the list. The plug-in gets the address of maxBlock, not its value, so
    // that has to be a member.
    options = { { LV2_OPTIONS_INSTANCE, 0, world.mapUri (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt,
                  &maxBlock },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    mapFeature = { LV2_URID__map, world.getMap() };
    unmapFeature = { LV2_URID__unmap, world.getUnmap() };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // Ends with null, as LV2 requires. Kept as a member because saving and restoring a state pass
    // the same list again.
    features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
    if (instance == nullptr)
        return;

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // Full size before any port is connected: the plug-in keeps the raw addresses, and growing a
    // vector later would move them.
    controls.resize (numPorts, 0.0f);
    audio.resize (numPorts);
    // 8192 elements of 8 bytes, 64 KiB; the element type gives the 8-byte alignment atoms need.
    input.resize (65536 / sizeof (uint64_t));
    output.resize (65536 / sizeof (uint64_t));

    auto* audioClass = lilv_new_uri (world.get(), LV2_CORE__AudioPort);
    auto* atomClass = lilv_new_uri (world.get(), LV2_ATOM__AtomPort);
    auto* inputClass = lilv_new_uri (world.get(), LV2_CORE__InputPort);

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            // At least blockSize samples even for a smaller maxBlock, because run() processes that
            // many.
            audio[i].assign ((size_t) std::max<int32_t> (maxBlock, blockSize), 0.0f);
            lilv_instance_connect_port (instance, i, audio[i].data());
            (lilv_port_is_a (plugin, port, inputClass) ? audioInputs : audioOutputs).push_back (i);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            const bool isInput = lilv_port_is_a (plugin, port, inputClass);
            (isInput ? inputPort : outputPort) = i;
            lilv_instance_connect_port (instance, i, isInput ? input.data() : output.data());
        }
        else
        {
            // Control ports: latency out, free-wheeling and enabled in, at their defaults.
            LilvNode* def = nullptr;
            lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
            // A port without a default starts at 0.
            controls[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
            lilv_node_free (def);
            // From here on, writing to controls[i] is all it takes to change the port for the next
            // block.
            lilv_instance_connect_port (instance, i, &controls[i]);
            controlIndices[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = i;
        }
    }

    lilv_node_free (inputClass);
    lilv_node_free (atomClass);
    lilv_node_free (audioClass);

    lv2_atom_forge_init (&forge, world.getMap());
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), input.size() * sizeof (uint64_t));
    // Leaves a sequence open in the input buffer, to which setProperty adds its events.
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
    lilv_instance_activate (instance);
}

Lv2Instance::~Lv2Instance()
{
    if (instance != nullptr)
    {
        // Only an activated instance gets this far, and LV2 wants it deactivated before it is
        // freed.
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

// Appends a patch:Set at frame 0 of the next block. Several calls before one run are kept in
// order, and the forge enlarges the open sequence with each write.
void Lv2Instance::setProperty (const juce::String& propertyUri, float value)
{
    LV2_Atom_Forge_Frame frame;
    // A sequence event is a time followed by its body, so this has to come before the object.
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &frame, 0, world.mapUri (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, world.mapUri (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, world.mapUri (propertyUri.toRawUTF8()));
    lv2_atom_forge_key (&forge, world.mapUri (LV2_PATCH__value));
    lv2_atom_forge_float (&forge, value);
    // Closes the object but not the sequence around it.
    lv2_atom_forge_pop (&forge, &frame);
}

void Lv2Instance::runPlugin (uint32_t numSamples)
{
    // The host tells the plug-in how much room the output sequence has.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
    // Needed before each run, as the plug-in overwrites this header with its own sequence. The
    // size leaves out the 8-byte header: 65536 - 8 = 65528.
    out->atom.type = world.mapUri (LV2_ATOM__Chunk);
    out->atom.size = (uint32_t) (output.size() * sizeof (uint64_t) - sizeof (LV2_Atom));

    // The two calls enclose the plug-in's run and nothing else, so the host's own work is not
    // counted as part of it.
    if (observer != nullptr)
        observer->enteringProcessCall();
    lilv_instance_run (instance, numSamples);
    if (observer != nullptr)
        observer->leftProcessCall();
}

// Writes a new empty sequence over the old one. Without it, the messages of one block would be
// delivered again in the next.
void Lv2Instance::startNextInput()
{
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), input.size() * sizeof (uint64_t));
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
}

void Lv2Instance::runBlock (int numSamples)
{
    // The audio buffers hold no more than this.
    jassert (numSamples <= std::max<int32_t> (maxBlock, blockSize));
    runPlugin ((uint32_t) numSamples);
    startNextInput();
}

// In port order, and valid as long as the instance, since the buffers are not resized after
// construction.
std::vector<float*> Lv2Instance::getAudioBuffers (bool inputs)
{
    std::vector<float*> buffers;
    for (auto index : inputs ? audioInputs : audioOutputs)
        buffers.push_back (audio[index].data());
    return buffers;
}

// Takes effect in the next block. The value is stored as given, without limiting it to the port's
// range.
bool Lv2Instance::setControl (const char* symbol, float value)
{
    const auto found = controlIndices.find (symbol);
    if (found == controlIndices.end())
        return false;

    controls[found->second] = value;
    return true;
}

float Lv2Instance::getControl (const char* symbol) const
{
    const auto found = controlIndices.find (symbol);
    // NaN equals nothing, so a comparison with an unknown port fails instead of matching a real 0.
    return found != controlIndices.end() ? controls[found->second] : std::numeric_limits<float>::quiet_NaN();
}

// Runs one block and collects the patch:Set messages the plug-in sent in it, by property URI. If a
// property is reported twice, the last value stands.
std::map<juce::String, float> Lv2Instance::run()
{
    runPlugin (blockSize);
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());

    std::map<juce::String, float> reported;
    const auto objectType = world.mapUri (LV2_ATOM__Object);
    const auto floatType = world.mapUri (LV2_ATOM__Float);
    LV2_ATOM_SEQUENCE_FOREACH (out, event)
    {
        if (event->body.type != objectType)
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != world.mapUri (LV2_PATCH__Set))
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // The zero ends the list of keys; a key the object lacks leaves its pointer null.
        lv2_atom_object_get (object, world.mapUri (LV2_PATCH__property), &property, world.mapUri (LV2_PATCH__value),
                             &value, 0);
        // Messages without a property or with a value that is no float are left out.
        if (property != nullptr && value != nullptr && value->type == floatType)
            reported[world.unmapUrid (reinterpret_cast<const LV2_Atom_URID*> (property)->body)] =
                reinterpret_cast<const LV2_Atom_Float*> (value)->body;
    }

    // The next block's input starts empty.
    startNextInput();
    return reported;
}

LilvState* Lv2Instance::saveState (bool withPortValues)
{
    // lilv asks this for each port by symbol. It gets the address of the host's float with its
    // size and type, or null for a symbol that is not a control port.
    const auto portValue = [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void*
    {
        auto& host = *static_cast<Lv2Instance*> (self);
        const auto found = host.controlIndices.find (symbol);
        if (found == host.controlIndices.end())
            return nullptr;

        *size = sizeof (float);
        *type = host.world.mapUri (LV2_ATOM__Float);
        return &host.controls[found->second];
    };
    const auto noValue = [] (const char*, void*, uint32_t*, uint32_t*) -> const void* { return nullptr; };
    // The plus signs turn the two lambdas into plain function pointers, which gives the
    // conditional one type. The caller frees the state.
    return lilv_state_new_from_instance (plugin, instance, world.getMap(), nullptr, nullptr, nullptr, nullptr,
                                         withPortValues ? +portValue : +noValue, this,
                                         LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
}

// Sets the host's floats only; the plug-in notices in its next block. Its own saved properties are
// left to restoreState.
void Lv2Instance::setPortValues (const LilvState* state)
{
    lilv_state_emit_port_values (
        state,
        [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
        {
            auto& host = *static_cast<Lv2Instance*> (self);
            // Anything but a float is ignored, and so is a symbol this plug-in has no port for.
            if (size == sizeof (float) && type == host.world.mapUri (LV2_ATOM__Float))
                host.setControl (symbol, *static_cast<const float*> (value));
        },
        this);
}

void Lv2Instance::restoreState (const LilvState* state)
{
    // The first null pointer is the port setter: port values in the state are not applied here, so
    // tests can choose the order of the two steps.
    lilv_state_restore (state, instance, nullptr, nullptr, 0, features.data());
}

}   // namespace tarvo::test
