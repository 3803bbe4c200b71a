#pragma once

// A minimal VST3 host that talks to the built bundle through the raw VST3 interfaces, in the order and
// with the calls that strict validators use: it sees exactly what a host sees, without JUCE's hosting
// layer smoothing anything over.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <pluginterfaces/base/smartpointer.h>

#include "host/ProcessCallObserver.h"

#include <atomic>
#include <memory>
#include <vector>

namespace tarvo::test
{
// VST3 interfaces are COM-style: no virtual destructors, objects die through release(). The host objects
// here are owned by the test, so the warning about the interfaces' destructors does not apply.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")

/** A host-side object whose lifetime the test owns: reference counting is kept but never deletes. */
template <typename Interface>
class HostObject : public Interface
{
public:
    virtual ~HostObject() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (queried, Interface::iid) ||
            Steinberg::FUnknownPrivate::iidEqual (queried, Steinberg::FUnknown::iid))
        {
            addRef();
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }
    Steinberg::uint32 PLUGIN_API release() override { return --refs; }

private:
    std::atomic<Steinberg::uint32> refs{ 1 };
};

/** One parameter's automation points within a block. */
class ParameterQueue : public HostObject<Steinberg::Vst::IParamValueQueue>
{
public:
    explicit ParameterQueue (Steinberg::Vst::ParamID id) : paramID (id) { points.reserve (512); }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return paramID; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                            Steinberg::int32& index) override;

    void reset (Steinberg::Vst::ParamID id)
    {
        paramID = id;
        points.clear();
    }
    void clear() { points.clear(); }
    Steinberg::Vst::ParamID paramID;

private:
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
};

/** The parameter changes of one block, host to plug-in or plug-in to host. */
class ParameterChanges : public HostObject<Steinberg::Vst::IParameterChanges>
{
public:
    Steinberg::int32 PLUGIN_API getParameterCount() override { return numUsed; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override;

    /** Adds one point for id at offset (a queue per parameter, as hosts send them). */
    void add (Steinberg::Vst::ParamID id, int sampleOffset, double value);
    void clear();

private:
    std::vector<std::unique_ptr<ParameterQueue>> queues;
    Steinberg::int32 numUsed = 0;
};

/** Counts what the controller asks of its host. */
class ComponentHandler : public HostObject<Steinberg::Vst::IComponentHandler>
{
public:
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    std::atomic<int> openGestures{ 0 }, edits{ 0 }, restarts{ 0 }, unbalancedGestures{ 0 };
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

/** The loaded shared library of a .vst3 bundle and its factory. */
class Vst3Module
{
public:
    explicit Vst3Module (const juce::File& bundle);
    ~Vst3Module();

    bool isLoaded() const noexcept { return factory != nullptr; }
    const juce::String& getError() const noexcept { return error; }
    Steinberg::IPluginFactory* getFactory() const noexcept { return factory; }
    /** The class id of the first class of this category, false when there is none. */
    bool findClass (const char* category, Steinberg::TUID cid, juce::String* name = nullptr) const;

private:
    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (Vst3Module)
};

/** The order a host takes an instance apart in, after disconnecting the two parts. */
enum class Vst3Teardown
{
    controllerFirst,   // the controller terminated and released, then the component (JUCE's host)
    componentFirst     // the component terminated and released while the controller still lives
};

/** One instance: component and edit controller, initialised and connected as a host does. */
class Vst3Plugin
{
public:
    /** hostHandler, when given, is the controller's component handler from the start instead of `handler`. */
    explicit Vst3Plugin (Vst3Module& module, Steinberg::Vst::IComponentHandler* hostHandler = nullptr);
    ~Vst3Plugin();

    bool isValid() const noexcept { return component != nullptr && processor != nullptr && controller != nullptr; }
    const juce::String& getError() const noexcept { return error; }

    /** setupProcessing and setActive(true); then setProcessing(true) when startProcessing. */
    bool prepare (double sampleRate, int maxBlockSize, bool startProcessing = true);
    /** setProcessing(false) and setActive(false). */
    void release();

    int getNumChannels (Steinberg::Vst::BusDirection direction) const;
    bool setArrangement (Steinberg::Vst::SpeakerArrangement in, Steinberg::Vst::SpeakerArrangement out);

    /** Processes the first numSamples of buffer through the main buses, in place, or into a separate output
        that is first filled with NaN when inPlace is false (a plug-in must write every output sample). */
    Steinberg::tresult process (juce::AudioBuffer<float>& buffer, int numSamples,
                                Steinberg::Vst::IParameterChanges* changes = nullptr, bool inPlace = true,
                                bool inputIsSilent = false);
    /** A block with no audio at all: only parameter changes (hosts flush automation this way). */
    Steinberg::tresult flushParameters (Steinberg::Vst::IParameterChanges& changes);
    /** Told about every process call from now on; nullptr for none. */
    void setProcessCallObserver (ProcessCallObserver* newObserver) noexcept { observer = newObserver; }

    juce::MemoryBlock getComponentState();
    Steinberg::tresult setComponentState (const juce::MemoryBlock& state);
    juce::MemoryBlock getControllerState();
    Steinberg::tresult setControllerState (const juce::MemoryBlock& state);
    /** What a host does after loading a project: the component state, then the same bytes to the controller. */
    bool restoreState (const juce::MemoryBlock& state);

    std::vector<Steinberg::Vst::ParameterInfo> getParameterInfos() const;
    /** The parameter flagged kIsBypass, or -1 when there is none. */
    Steinberg::int64 findBypassParameter() const;

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    ComponentHandler handler;
    ParameterChanges outputChanges;
    Vst3Teardown teardown = Vst3Teardown::controllerFirst;

private:
    void terminateComponent();
    void terminateController();
    Steinberg::tresult callProcess (Steinberg::Vst::ProcessData& data);

    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;
    Steinberg::IPtr<Steinberg::FUnknown> hostContext;
    juce::AudioBuffer<float> outputScratch;
    std::vector<float*> inputPointers, outputPointers;
    ProcessCallObserver* observer = nullptr;
    bool active = false, processing = false;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (Vst3Plugin)
};

juce::String toJuceString (const Steinberg::Vst::String128 text);

}   // namespace tarvo::test
