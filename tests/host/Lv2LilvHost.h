#pragma once

// A small LV2 host on lilv, the library Ardour and jalv load plug-ins with: it instantiates the built
// bundle with the features those hosts give, runs it, sends patch:Set messages and reads back what the
// plug-in reports on its output port.

#include "host/ProcessCallObserver.h"

#include <juce_core/juce_core.h>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvo::test
{
/** The URI the plug-in is published under; hosts keep it in their projects, so it never changes. */
constexpr const char* lv2PluginUri = "https://morvish-audio.example.com/plugins/tarvo-x";

/** The lilv world with the built bundle loaded, and the URID map every instance uses. */
class Lv2World
{
public:
    /** Loads the bundle folder (and only it, so installed copies of the plug-in do not interfere). */
    explicit Lv2World (const juce::File& bundle);
    ~Lv2World();

    const LilvPlugin* findPlugin (const juce::String& uri) const;
    LilvWorld* get() const noexcept { return world; }
    LV2_URID_Map* getMap() noexcept { return &map; }
    LV2_URID_Unmap* getUnmap() noexcept { return &unmap; }
    LV2_URID mapUri (const char* uri) { return map.map (map.handle, uri); }
    const char* unmapUrid (LV2_URID urid) const;

    /** The preset published under presetUri, read from the bundle as a host reads it; nullptr when there is
        none. The caller frees it with lilv_state_free. */
    LilvState* loadPresetState (const juce::String& presetUri);

private:
    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid);

    LilvWorld* world = nullptr;
    // Instances on several host threads map and unmap at once; a deque keeps each name where it is.
    mutable std::mutex urisLock;
    std::map<std::string, LV2_URID> uris;
    std::deque<std::string> names{ "" };   // names[urid]
    LV2_URID_Map map{ this, mapCallback };
    LV2_URID_Unmap unmap{ this, unmapCallback };

    JUCE_DECLARE_NON_COPYABLE (Lv2World)
};

/** One running instance of the plug-in, stereo, 48 kHz, with its ports connected as a host connects them. */
class Lv2Instance
{
public:
    static constexpr int blockSize = 512;

    /** maxBlockSize is what the host offers as bufsz:maxBlockLength; the audio buffers hold that many samples
        (and at least blockSize). */
    Lv2Instance (Lv2World& world, const LilvPlugin* plugin, int maxBlockSize = blockSize, double sampleRate = 48000.0);
    ~Lv2Instance();

    bool isValid() const noexcept { return instance != nullptr; }

    /** Queues a patch:Set of property (a full URI) for the next run. */
    void setProperty (const juce::String& propertyUri, float value);
    /** Runs one block of silence and returns the values the plug-in sent back as patch:Set in it, by
        property URI. */
    std::map<juce::String, float> run();
    /** Runs numSamples (at most the maximum block size) with the messages queued so far, without reading
        what the plug-in reports. */
    void runBlock (int numSamples);

    /** The buffers connected to the audio input (or output) ports, in port order. */
    std::vector<float*> getAudioBuffers (bool inputs);
    /** Sets the control input port with this lv2:symbol (the wrapper's lv2:enabled port is "enabled");
        false when there is no such port. */
    bool setControl (const char* symbol, float value);
    /** The value of the control port with this lv2:symbol; NaN when there is no such port. */
    float getControl (const char* symbol) const;
    /** Told about every run call from now on; nullptr for none. */
    void setProcessCallObserver (ProcessCallObserver* newObserver) noexcept { observer = newObserver; }
    /** The plug-in's own handle, which a UI gets through instance-access. */
    LV2_Handle getHandle() const { return lilv_instance_get_handle (instance); }

    /** The plug-in's state as a host saves it; the caller frees it with lilv_state_free. withPortValues:
        the values of the control input ports too, as Ardour and jalv save them. */
    LilvState* saveState (bool withPortValues = false);
    /** The state's properties alone (the plug-in's restore). */
    void restoreState (const LilvState* state);
    /** The state's port values alone, into the control ports, as a host sets them before or after the
        restore. */
    void setPortValues (const LilvState* state);

private:
    void runPlugin (uint32_t numSamples);
    void startNextInput();

    Lv2World& world;
    const LilvPlugin* plugin;
    LilvInstance* instance = nullptr;

    int32_t maxBlock;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature, unmapFeature, optionsFeature, boundedFeature;
    std::vector<const LV2_Feature*> features;

    std::vector<std::vector<float>> audio;
    std::vector<uint32_t> audioInputs, audioOutputs;   // port indices
    ProcessCallObserver* observer = nullptr;
    std::vector<float> controls;
    // Port index by lv2:symbol, read once: lilv's world is not safe to use from several host threads at once.
    std::map<std::string, uint32_t> controlIndices;
    // Atom sequences, 8-byte aligned as the atom extension asks.
    std::vector<uint64_t> input, output;
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame sequenceFrame;
    uint32_t inputPort = 0, outputPort = 0;

    JUCE_DECLARE_NON_COPYABLE (Lv2Instance)
};

}   // namespace tarvo::test
