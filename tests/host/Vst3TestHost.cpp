// First: JUCE's VST3 header list undefines the SDK's helper macros that this header still needs.
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include "host/Vst3TestHost.h"

#include <dlfcn.h>

#include <limits>

using namespace Steinberg;

namespace tarvo::test
{
// Reads up to the terminating zero, so the text must have one within its 128 units.
juce::String toJuceString (const Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

//==============================================================================
tresult PLUGIN_API ParameterQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    // An index out of range leaves both output arguments untouched.
    if (index < 0 || index >= (int32) points.size())
        return kResultFalse;

    sampleOffset = points[(size_t) index].first;
    value = points[(size_t) index].second;
    return kResultTrue;
}

tresult PLUGIN_API ParameterQueue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // Points are appended and not sorted, so callers add them in rising sample order, as VST3
    // expects of a queue. The returned index is the new point's position.
    index = (int32) points.size();
    points.emplace_back (sampleOffset, value);
    return kResultTrue;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    // Queues at numUsed and above are spares kept from earlier blocks and must not be visible to
    // the plug-in.
    return index >= 0 && index < numUsed ? queues[(size_t) index].get() : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    // One parameter has one queue per block, so a second request for the same id gets the queue
    // already in use. Spares are left out of the search because their ids are stale.
    for (int32 i = 0; i < numUsed; ++i)
    {
        if (queues[(size_t) i]->paramID == id)
        {
            index = i;
            return queues[(size_t) i].get();
        }
    }

    // Allocates only when no spare is left. The queues are held by pointer, so growing the vector
    // does not move those already handed out.
    if ((size_t) numUsed == queues.size())
        queues.push_back (std::make_unique<ParameterQueue> (id));

    // A spare still carries its former id and has to take on the new one before use.
    queues[(size_t) numUsed]->reset (id);
    index = numUsed++;
    return queues[(size_t) index].get();
}

void ParameterChanges::add (Vst::ParamID id, int sampleOffset, double value)
{
    // Receives the queue's index first and the point's index after that; neither is needed here.
    int32 index = 0;
    if (auto* queue = addParameterData (id, index))
        queue->addPoint (sampleOffset, value, index);
}

void ParameterChanges::clear()
{
    // Empties the queues but keeps them for reuse: after a block with three parameters, the next
    // three can be added without creating a queue.
    for (int32 i = 0; i < numUsed; ++i)
        queues[(size_t) i]->clear();
    numUsed = 0;
}

//==============================================================================
tresult PLUGIN_API ComponentHandler::beginEdit (Vst::ParamID)
{
    ++openGestures;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit (Vst::ParamID, Vst::ParamValue)
{
    ++edits;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit (Vst::ParamID)
{
    // The count runs over all parameters together, as the id is ignored. An end that takes it
    // below zero is recorded as unbalanced.
    if (--openGestures < 0)
        ++unbalancedGestures;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent (int32)
{
    ++restarts;
    return kResultOk;
}

//==============================================================================
Vst3Module::Vst3Module (const juce::File& bundle)
{
    // For a bundle named Foo.vst3 this gives Foo.vst3/Contents/x86_64-linux/Foo.so.
    const auto library =
        bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    // RTLD_NOW makes an unresolved symbol fail here instead of at its first call, and RTLD_LOCAL
    // keeps the plug-in's symbols from resolving those of libraries loaded later.
    handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        error = "dlopen failed: " + juce::String (dlerror());
        return;
    }

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = IPluginFactory*(PLUGIN_API*) ();
    auto entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr)
    {
        error = "the library exports no ModuleEntry or GetPluginFactory";
        return;
    }

    // The entry function gets the library handle and must succeed before the factory is requested.
    // The result is remembered because ModuleExit is called only after a successful entry.
    entered = entry (handle);
    if (! entered)
    {
        error = "ModuleEntry failed";
        return;
    }

    factory = getFactory();
    if (factory == nullptr)
        error = "GetPluginFactory returned null";
}

Vst3Module::~Vst3Module()
{
    // Teardown reverses loading: the factory's code lives in the library, so it is released before
    // ModuleExit, and the library is closed last. Plug-in instances must be gone by then, for the
    // same reason.
    if (factory != nullptr)
        factory->release();

    if (entered)
        if (auto exitFunction = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
            exitFunction();

    if (handle != nullptr)
        dlclose (handle);
}

bool Vst3Module::findClass (const char* category, TUID cid, juce::String* name) const
{
    if (factory == nullptr)
        return false;

    // The first class of the category wins. cid and name are written only on a match, so after
    // false they hold what the caller put there.
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info{};
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
        {
            std::memcpy (cid, info.cid, sizeof (TUID));
            if (name != nullptr)
                *name = juce::String (info.name);
            return true;
        }
    }
    return false;
}

//==============================================================================
Vst3Plugin::Vst3Plugin (Vst3Module& module, Vst::IComponentHandler* hostHandler)
{
    auto* factory = module.getFactory();
    TUID componentID{};
    if (factory == nullptr || ! module.findClass (kVstAudioEffectClass, componentID))
    {
        error = "no audio module class";
        return;
    }

    // owned() takes over the reference that creation already gave, without adding another; the
    // component and controller below are held the same way.
    hostContext = owned (static_cast<FUnknown*> (new Vst::HostApplication()));

    Vst::IComponent* rawComponent = nullptr;
    if (factory->createInstance (componentID, Vst::IComponent::iid, reinterpret_cast<void**> (&rawComponent)) !=
            kResultOk ||
        rawComponent == nullptr)
    {
        error = "createInstance of the component failed";
        return;
    }
    component = owned (rawComponent);

    if (component->initialize (hostContext) != kResultOk)
    {
        error = "component initialize failed";
        // A component that failed to initialize is dropped here, so the destructor does not call
        // terminate() on it.
        component = nullptr;
        return;
    }

    // Queries the component for its processor interface; the pointer is null if it has none.
    processor = FUnknownPtr<Vst::IAudioProcessor> (component);

    TUID controllerID{};
    Vst::IEditController* rawController = nullptr;
    // A component that implements its own controller is turned down here. The component stays
    // initialized after this error, and the destructor terminates it.
    if (component->getControllerClassId (controllerID) != kResultTrue ||
        factory->createInstance (controllerID, Vst::IEditController::iid, reinterpret_cast<void**> (&rawController)) !=
            kResultOk ||
        rawController == nullptr)
    {
        error = "no separate edit controller";
        return;
    }
    controller = owned (rawController);

    if (controller->initialize (hostContext) != kResultOk)
    {
        error = "controller initialize failed";
        controller = nullptr;
        return;
    }
    // Without a handler from the caller, edits and restarts are counted by this object's own one.
    // The plug-in gets a plain pointer, so a caller's handler must outlive the controller's use of
    // it.
    controller->setComponentHandler (hostHandler != nullptr ? hostHandler : &handler);

    componentConnection = FUnknownPtr<Vst::IConnectionPoint> (component);
    controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (controller);
    // The connection is optional and made in both directions, or not at all if either side lacks
    // the interface.
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }

    // Hosts hand the component's state to the controller right after creating both.
    restoreState (getComponentState());
}

Vst3Plugin::~Vst3Plugin()
{
    // Processing and activation stop first, while the component and processor still exist. The two
    // halves are then disconnected before either is terminated, so neither keeps a peer that is
    // gone.
    release();

    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }
    componentConnection = nullptr;
    controllerConnection = nullptr;

    // Hosts differ in which half they terminate first, and teardown selects the order to exercise.
    if (teardown == Vst3Teardown::controllerFirst)
    {
        terminateController();
        terminateComponent();
    }
    else
    {
        terminateComponent();
        terminateController();
    }
    // Both halves were initialized with this context, so it goes after both have been terminated.
    hostContext = nullptr;
}

void Vst3Plugin::terminateComponent()
{
    // The processor is another interface of the same object, and its reference has to go too for
    // the component to be freed.
    processor = nullptr;
    if (component != nullptr)
        component->terminate();
    component = nullptr;
}

void Vst3Plugin::terminateController()
{
    if (controller != nullptr)
    {
        // Takes the handler away first, so that the controller no longer holds it while
        // terminating.
        controller->setComponentHandler (nullptr);
        controller->terminate();
    }
    controller = nullptr;
}

bool Vst3Plugin::prepare (double sampleRate, int maxBlockSize, bool startProcessing)
{
    // VST3 allows a new setup only while the component is inactive, so a repeated prepare() first
    // undoes the last one.
    release();

    Vst::ProcessSetup setup{};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = maxBlockSize;
    setup.sampleRate = sampleRate;
    if (processor->setupProcessing (setup) != kResultOk)
        return false;

    for (auto direction : { Vst::kInput, Vst::kOutput })
        for (int32 i = 0; i < component->getBusCount (Vst::kAudio, direction); ++i)
            component->activateBus (Vst::kAudio, direction, i, true);

    if (component->setActive (true) != kResultOk)
        return false;
    // Set as soon as activation succeeds, so that release() can undo it even if starting to
    // process fails below.
    active = true;

    const auto channels = juce::jmax (getNumChannels (Vst::kInput), getNumChannels (Vst::kOutput));
    // Twice the maximum block leaves room for oversized calls: with 512, process() can take 1024
    // samples before it has to enlarge the scratch buffer.
    outputScratch.setSize (juce::jmax (1, channels), juce::jmax (1, 2 * maxBlockSize));
    // process() writes these arrays by channel index and does not resize them, so setArrangement()
    // has to come before prepare().
    inputPointers.resize ((size_t) juce::jmax (1, channels));
    outputPointers.resize ((size_t) juce::jmax (1, channels));

    if (startProcessing)
    {
        // On failure the component stays active but not processing, until release() or the next
        // prepare().
        processing = processor->setProcessing (true) == kResultOk;
        return processing;
    }
    return true;
}

void Vst3Plugin::release()
{
    // Undoes prepare() in reverse, as processing has to stop before deactivation. The flags make
    // repeated calls harmless and keep the pointers unused when nothing was started.
    if (processing)
        processor->setProcessing (false);
    processing = false;

    if (active)
        component->setActive (false);
    active = false;
}

int Vst3Plugin::getNumChannels (Vst::BusDirection direction) const
{
    // Looks at the first bus only and returns 0 if the plug-in has none. Each speaker is one bit,
    // so a stereo arrangement counts as 2.
    Vst::SpeakerArrangement arrangement = 0;
    if (processor->getBusArrangement (direction, 0, arrangement) != kResultTrue)
        return 0;
    return Vst::SpeakerArr::getChannelCount (arrangement);
}

bool Vst3Plugin::setArrangement (Vst::SpeakerArrangement in, Vst::SpeakerArrangement out)
{
    return processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue;
}

tresult Vst3Plugin::process (juce::AudioBuffer<float>& buffer, int numSamples, Vst::IParameterChanges* changes,
                             bool inPlace, bool inputIsSilent)
{
    const int inChannels = getNumChannels (Vst::kInput);
    const int outChannels = getNumChannels (Vst::kOutput);
    jassert (buffer.getNumChannels() >= juce::jmax (inChannels, outChannels));

    // Allocates only for blocks longer than the room prepare() made.
    if (! inPlace && outputScratch.getNumSamples() < numSamples)
        outputScratch.setSize (outputScratch.getNumChannels(), numSamples);

    for (int c = 0; c < inChannels; ++c)
        inputPointers[(size_t) c] = buffer.getWritePointer (c);
    for (int c = 0; c < outChannels; ++c)
    {
        // In place, inputs and outputs share the caller's memory. Otherwise the outputs start as
        // NaN, so a sample the plug-in fails to write shows up in the result instead of passing
        // for silence.
        if (inPlace)
        {
            outputPointers[(size_t) c] = buffer.getWritePointer (c);
        }
        else
        {
            outputPointers[(size_t) c] = outputScratch.getWritePointer (c);
            juce::FloatVectorOperations::fill (outputPointers[(size_t) c], std::numeric_limits<float>::quiet_NaN(),
                                               numSamples);
        }
    }

    Vst::AudioBusBuffers inputs{}, outputs{};
    inputs.numChannels = inChannels;
    // One bit per channel: two silent inputs give (1 << 2) - 1 = 3. The flag only makes the claim,
    // and the caller has to supply the zeros.
    inputs.silenceFlags = inputIsSilent ? (((uint64) 1 << inChannels) - 1) : 0;
    inputs.channelBuffers32 = inputPointers.data();
    outputs.numChannels = outChannels;
    outputs.channelBuffers32 = outputPointers.data();

    outputChanges.clear();
    Vst::ProcessData data{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputs;
    data.outputs = &outputs;
    data.inputParameterChanges = changes;
    data.outputParameterChanges = &outputChanges;

    const auto result = callProcess (data);

    // The caller finds the output in its own buffer in either mode; here it replaces the input,
    // whatever result the plug-in returned.
    if (! inPlace)
        for (int c = 0; c < outChannels; ++c)
            buffer.copyFrom (c, 0, outputScratch, c, 0, numSamples);

    return result;
}

tresult Vst3Plugin::flushParameters (Vst::IParameterChanges& changes)
{
    // Zero samples and no buses: VST3's way to deliver parameter changes without audio.
    Vst::ProcessData data{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.inputParameterChanges = &changes;
    data.outputParameterChanges = &outputChanges;
    outputChanges.clear();
    return callProcess (data);
}

tresult Vst3Plugin::callProcess (Vst::ProcessData& data)
{
    // Audio and flush calls both pass through here, so the observer brackets exactly the plug-in's
    // own process() and none of the host's preparation.
    if (observer != nullptr)
        observer->enteringProcessCall();
    const auto result = processor->process (data);
    if (observer != nullptr)
        observer->leftProcessCall();
    return result;
}

namespace
{
juce::MemoryBlock readAll (MemoryStream& stream) { return { stream.getData(), (size_t) stream.getSize() }; }
}   // namespace

juce::MemoryBlock Vst3Plugin::getComponentState()
{
    MemoryStream stream;
    // A refused request gives an empty block, just as an empty state would.
    if (component->getState (&stream) != kResultOk)
        return {};
    return readAll (stream);
}

tresult Vst3Plugin::setComponentState (const juce::MemoryBlock& state)
{
    MemoryStream stream;
    int32 written = 0;
    stream.write (const_cast<void*> (state.getData()), (int32) state.getSize(), &written);
    // Writing leaves the position at the end, so without this rewind the plug-in would find
    // nothing to read.
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    return component->setState (&stream);
}

juce::MemoryBlock Vst3Plugin::getControllerState()
{
    MemoryStream stream;
    if (controller->getState (&stream) != kResultOk)
        return {};
    return readAll (stream);
}

tresult Vst3Plugin::setControllerState (const juce::MemoryBlock& state)
{
    MemoryStream stream;
    int32 written = 0;
    stream.write (const_cast<void*> (state.getData()), (int32) state.getSize(), &written);
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    return controller->setState (&stream);
}

bool Vst3Plugin::restoreState (const juce::MemoryBlock& state)
{
    // The component goes first, and if it refuses the state the controller is left as it was. The
    // controller then reads the same bytes from a stream of its own.
    if (setComponentState (state) != kResultOk)
        return false;

    MemoryStream stream;
    int32 written = 0;
    stream.write (const_cast<void*> (state.getData()), (int32) state.getSize(), &written);
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    // The SDK's EditController answers kNotImplemented after taking the values; JUCE's keeps that answer.
    const auto result = controller->setComponentState (&stream);
    return result == kResultOk || result == kNotImplemented;
}

std::vector<Vst::ParameterInfo> Vst3Plugin::getParameterInfos() const
{
    std::vector<Vst::ParameterInfo> infos;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        // Parameters whose info cannot be read are left out, so a position in the result can
        // differ from the controller's index.
        if (controller->getParameterInfo (i, info) == kResultTrue)
            infos.push_back (info);
    }
    return infos;
}

int64 Vst3Plugin::findBypassParameter() const
{
    // Returns the id of the first parameter flagged as bypass. Ids are unsigned 32-bit values, so
    // the 64-bit result keeps -1 distinct from all of them.
    for (const auto& info : getParameterInfos())
        if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            return info.id;
    return -1;
}

}   // namespace tarvo::test
