# Guards of the project's own in JUCE's plug-in wrappers, applied at configure time to a copy of the
# system's source in the build folder. The system's JUCE stays the source: each edit is a small insertion
# (or a one-line change) at an anchor, usually a function's signature, that must occur exactly once in the
# system file; when JUCE changes so that an anchor no longer matches, configure stops with the anchor's text.
# The inserted code mostly calls the project's own checks in source/vst3/ and source/lv2/.
# Layout: the edit functions; the VST3 block; the LV2 block; the wiring into the format targets.

set(TARVO_JUCE_GUARDED_DIR "${CMAKE_BINARY_DIR}/juce-guarded")

# Begins a guarded copy of <system_file>; the edits that follow apply to it, tarvo_juce_guard_end writes it.
function(tarvo_juce_guard_begin system_file)
    if(NOT EXISTS "${system_file}")
        message(FATAL_ERROR "JUCE guard: ${system_file} does not exist")
    endif()
    file(READ "${system_file}" content)   # (CMake drops the carriage returns of JUCE's CRLF files)
    # Quoted includes relative to the original keep pointing at the system's files.
    get_filename_component(dir "${system_file}" DIRECTORY)
    string(REPLACE "#include \"../" "#include \"${dir}/../" content "${content}")
    set(TARVO_GUARD_FILE "${system_file}" PARENT_SCOPE)
    set(TARVO_GUARD_CONTENT "${content}" PARENT_SCOPE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${system_file}")
endfunction()

# mode: AFTER (insert text after the anchor), BEFORE (insert before it) or REPLACE (the anchor by text).
# Bracket arguments drop a newline right after their opening bracket; the lines of text are inserted whole.
function(tarvo_juce_guard mode anchor text)
    string(FIND "${TARVO_GUARD_CONTENT}" "${anchor}" first)
    string(FIND "${TARVO_GUARD_CONTENT}" "${anchor}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "JUCE guard: this anchor does not occur exactly once in ${TARVO_GUARD_FILE} "
                            "(JUCE changed? review the guard):\n${anchor}")
    endif()
    # Each inserted text becomes lines of its own.
    if(mode STREQUAL "AFTER")
        set(replacement "${anchor}\n${text}")
    elseif(mode STREQUAL "BEFORE")
        set(replacement "${text}\n${anchor}")
    elseif(mode STREQUAL "REPLACE")
        set(replacement "${text}")
    else()
        message(FATAL_ERROR "JUCE guard: unknown mode ${mode}")
    endif()
    string(REPLACE "${anchor}" "${replacement}" content "${TARVO_GUARD_CONTENT}")
    set(TARVO_GUARD_CONTENT "${content}" PARENT_SCOPE)
endfunction()

# Wraps a whole JUCE member function without touching its body: <signature> (the anchor, one line) is
# renamed to <renamed>, and the original name gets <forward>, a one-line override that calls a guard with
# the renamed function.
function(tarvo_juce_guard_wrap signature forward renamed)
    tarvo_juce_guard(REPLACE "${signature}" "${forward}\n${renamed}")
    set(TARVO_GUARD_CONTENT "${TARVO_GUARD_CONTENT}" PARENT_SCOPE)
endfunction()

# Writes the guarded copy to <out_name> in the build folder (only when it changed, so nothing rebuilds
# needlessly) and returns its path in <out_var>.
function(tarvo_juce_guard_end out_name out_var)
    set(path "${TARVO_JUCE_GUARDED_DIR}/${out_name}")
    set(old "")
    if(EXISTS "${path}")
        file(READ "${path}" old)
    endif()
    if(NOT old STREQUAL TARVO_GUARD_CONTENT)
        file(WRITE "${path}" "${TARVO_GUARD_CONTENT}")
    endif()
    set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

get_target_property(_tarvo_client_dir juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(_tarvo_client_dir "${_tarvo_client_dir}/juce_audio_plugin_client")
get_target_property(_tarvo_processors_dir juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
set(_tarvo_processors_dir "${_tarvo_processors_dir}/juce_audio_processors")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/TarvoJuceGuards.cmake")

# ==== VST3 ===========================================================================================
# Every edit is one line: a call into source/vst3/Vst3WrapperGuards.h (formatted C++, tested on its own by
# tests/host/Vst3WrapperGuardsTests.cpp and through the built bundle by WrapperGuardVst3Tests.cpp and
# ConformanceVst3Tests.cpp), or a change within one line of JUCE's.

# ---- VST3: juce_VST3Common.h (included by the guarded wrapper only) ----------------------------------
tarvo_juce_guard_begin("${_tarvo_processors_dir}/format_types/juce_VST3Common.h")
# ClientBufferMapper's input loop (in its per-block update of the host's buffers) copied each bus's channel
# map, a std::vector, on every process call: taken by reference, nothing allocates on the audio thread.
tarvo_juce_guard(REPLACE [=[            const auto mapping = map[busIndex];]=]
                         [=[            const auto& mapping = map[busIndex];]=])
# ComponentRestarter::restart: a restart asked for on the message thread reached the host at once, from
# inside whatever host call asked for it: from setState, a host holding a non-recursive lock across it
# (Ardour 7.3) deadlocked when its restartComponent took the lock again. Every restart now arrives from the
# message queue, after the call.
tarvo_juce_guard(REPLACE [=[        if (MessageManager::getInstance()->isThisTheMessageThread())
            handleAsyncUpdate();
        else
            triggerAsyncUpdate();]=]
                         [=[        triggerAsyncUpdate();]=])
tarvo_juce_guard_end("juce_VST3Common.h" TARVO_GUARDED_VST3_COMMON)

# ---- VST3: juce_VST3_Wrapper.cpp ----------------------------------------------------------------------
tarvo_juce_guard_begin("${_tarvo_client_dir}/VST3/juce_VST3_Wrapper.cpp")
# The wrapper's include of the common header: the guarded copy above, then the guards it calls.
tarvo_juce_guard(REPLACE [=[#include <juce_audio_processors/format_types/juce_VST3Common.h>]=]
                         [=[#include "juce_VST3Common.h"
#include "vst3/Vst3WrapperGuards.h"]=])

# The flag that JUCE's parameter callbacks set: a thread_local of a library loaded at run time is allocated
# by glibc the first time each thread touches it, so the first process call on every new audio thread
# allocated. Static TLS (one byte) is allocated with the thread.
tarvo_juce_guard(REPLACE [=[static thread_local bool inParameterChangedCallback = false;]=]
                         [=[static thread_local bool inParameterChangedCallback __attribute__ ((tls_model ("initial-exec"))) = false;]=])

# setValueAndNotifyIfChanged, where the values of the host's parameter changes (and its bypass) reach the
# processor: each arrives inside 0..1, a value that is not a number is ignored.
tarvo_juce_guard(AFTER [=[static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{]=] [=[    if (! tarvo::Vst3WrapperGuards::limitToNormalised (newValue)) return;]=])
# The controller's Param::setNormalized, where the host sets a value on the edit controller: JUCE's jlimit
# lets a value that is not a number through.
tarvo_juce_guard(AFTER [=[        bool setNormalized (Vst::ParamValue v) override
        {
            v = jlimit (0.0, 1.0, v);]=] [=[            if (! tarvo::Vst3WrapperGuards::limitToNormalised (v)) return false;]=])

# JuceVST3EditController::getParameterInfo was the SDK's, whose parameter container throws std::out_of_range
# for an index outside it: the controller's own override answers kInvalidArgument instead. (Inserted in
# front of setComponentState, before the edit below renames JUCE's function there.)
tarvo_juce_guard(BEFORE [=[    tresult PLUGIN_API setComponentState (IBStream* stream) override]=]
                        [=[    tresult PLUGIN_API getParameterInfo (Steinberg::int32 paramIndex, Vst::ParameterInfo& info) override { return tarvo::Vst3WrapperGuards::parameterInfoInside (paramIndex, parameters.getParameterCount(), [&] { return EditController::getParameterInfo (paramIndex, info); }); }
]=])

# JuceVST3EditController::setComponentState called restartComponent on the host's thread, inside the host's
# state call (see ComponentRestarter above). The restart now comes from the message queue once the call has
# returned, and only where the host's own thread runs that queue: from the plug-in's private message thread
# it would reach the host on a thread of no host's (JUCE's own hosting crashed when it came during
# teardown). Hosts read the values back after setComponentState either way.
tarvo_juce_guard(REPLACE [=[        if (auto* handler = getComponentHandler())
            handler->restartComponent (Vst::kParamValuesChanged);

        return Vst::EditController::setComponentState (stream);]=]
                         [=[        tarvo::Vst3WrapperGuards::restartFromMessageQueue (getPluginInstance(), componentRestarter, Vst::kParamValuesChanged);

        return Vst::EditController::setComponentState (stream);]=])

# The host's bypass that JuceVST3EditController adds when the processor has none of its own had the
# product's own parameter title, "Bypass".
tarvo_juce_guard(REPLACE [=[ownedBypassParameter.reset (new AudioParameterBool ("byps", "Bypass", false));]=]
                         [=[ownedBypassParameter.reset (new AudioParameterBool ("byps", tarvo::Vst3WrapperGuards::hostBypassTitle, false));]=])

# JuceVST3EditController::setComponentState reads every value of a loaded state: an allocation that fails
# answers kResultFalse instead of throwing into the host.
tarvo_juce_guard_wrap([=[    tresult PLUGIN_API setComponentState (IBStream* stream) override]=]
                      [=[    tresult PLUGIN_API setComponentState (IBStream* stream) override { return tarvo::Vst3WrapperGuards::refusingExceptions ([&] { return setComponentStateOrThrow (stream); }); }]=]
                      [=[    tresult setComponentStateOrThrow (IBStream* stream)]=])

# JuceVST3Component::setActive prepares the processor's buffers: an allocation that fails answers
# kResultFalse instead of throwing into the host.
tarvo_juce_guard_wrap([=[    tresult PLUGIN_API setActive (TBool state) override]=]
                      [=[    tresult PLUGIN_API setActive (TBool state) override { return tarvo::Vst3WrapperGuards::refusingExceptions ([&] { return setActiveOrThrow (state); }); }]=]
                      [=[    tresult setActiveOrThrow (TBool state)]=])

# JuceVST3Component::setState hands the bytes to a reader that trusts every length field in them: the guard
# reads the whole stream, checks it (Vst3StateFrame) and lets JUCE's function carry on, from the start, with
# a stream of exactly the bytes it checked. (A second read of the host's stream could give other bytes:
# JUCE's sized-stream loop writes each short read over the start of its block.)
tarvo_juce_guard_wrap([=[    tresult PLUGIN_API setState (IBStream* state) override]=]
                      [=[    tresult PLUGIN_API setState (IBStream* state) override { return tarvo::Vst3WrapperGuards::loadCheckedState (state, [this] (IBStream* checked) { return setCheckedState (checked); }); }]=]
                      [=[    tresult setCheckedState (IBStream* state)]=])

# JuceVST3Component::getState copies the whole state: an allocation that fails answers kResultFalse instead
# of throwing into the host.
tarvo_juce_guard_wrap([=[    tresult PLUGIN_API getState (IBStream* state) override]=]
                      [=[    tresult PLUGIN_API getState (IBStream* state) override { return tarvo::Vst3WrapperGuards::refusingExceptions ([&] { return getStateOrThrow (state); }); }]=]
                      [=[    tresult getStateOrThrow (IBStream* state)]=])

# JuceVST3Component::setBusArrangements answered `false` (which is kResultOk) for more buses than the
# processor has, and read the host's arrays without looking at them: no bus at all, more buses than there
# are on either side, a negative count or a missing array is refused.
tarvo_juce_guard(AFTER [=[    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                           Vst::SpeakerArrangement* outputs, Steinberg::int32 numOuts) override
    {]=] [=[        if (! tarvo::Vst3WrapperGuards::busArrangementsFit (*pluginInstance, inputs, numIns, outputs, numOuts)) return kResultFalse;]=])

# JuceVST3Component::setupProcessing accepted (kResultTrue) a sample rate or block size no processor can run
# at: refused, the previous setup kept. A block size too large to allocate buffers for let std::bad_alloc
# reach the host.
tarvo_juce_guard_wrap([=[    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& newSetup) override]=]
                      [=[    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& newSetup) override { return tarvo::Vst3WrapperGuards::setupUsableOnly (newSetup, [this] (Vst::ProcessSetup& usable) { return setupUsableProcessing (usable); }); }]=]
                      [=[    tresult setupUsableProcessing (Vst::ProcessSetup& newSetup)]=])

# JuceVST3Component::processAudio: a block longer than the prepared size would overrun the scratch buffers
# that prepareToPlay sized; it is processed in slices of at most that size instead.
tarvo_juce_guard(AFTER [=[    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)
    {]=] [=[        if (tarvo::Vst3WrapperGuards::processInSlices<FloatType> (data, getPluginInstance().getBlockSize(), [this] (Vst::ProcessData& slice) { processAudio<FloatType> (slice); })) return;]=])
tarvo_juce_guard_end("juce_VST3_Wrapper.cpp" TARVO_GUARDED_VST3_WRAPPER)

# ==== LV2 ============================================================================================
# A block of its own: the VST3 edits above do not depend on it. Every edit is one line: a call into
# source/lv2/ (Lv2WrapperGuards.h and what it includes, formatted C++, tested on its own by
# tests/host/Lv2WrapperGuardsTests.cpp, tests/parameters/Lv2ControlPortsTests.cpp and
# tests/state/Lv2StateTextTests.cpp, and through the built bundle by the Lv2* and StateLv2 host tests), the
# plumbing JUCE's code needs for them (an include, a member, an argument), or a change within one line of
# JUCE's.

# ---- LV2: juce_LV2_Client.cpp -------------------------------------------------------------------------
tarvo_juce_guard_begin("${_tarvo_client_dir}/LV2/juce_LV2_Client.cpp")
# After the wrapper's LV2 headers, which the project's code uses: everything the guards below call.
tarvo_juce_guard(AFTER [=[#include <juce_audio_processors/format_types/juce_LV2Common.h>]=]
                       [=[#include "lv2/Lv2WrapperGuards.h"]=])

# LV2PluginInstance's processor: the host's cleanup deleted it on its own thread while the message thread
# could be running a refresh or timer of it. It is deleted under the message-thread lock, as the VST3
# wrapper does. (JUCE's message thread, a member declared before the processor, still runs then.)
tarvo_juce_guard(REPLACE [=[    std::unique_ptr<AudioProcessor> processor = createProcessorInstance();]=]
                         [=[    std::unique_ptr<AudioProcessor, tarvo::Lv2WrapperGuards::DeleteUnderMessageThreadLock> processor { createProcessorInstance().release() };]=])

# The descriptor's instantiate: a block length that is negative (a negative-size memset), huge (gigabytes of
# buffers) or a sample rate that is no rate gives no instance, nor does an exception from the construction
# reach the host.
tarvo_juce_guard(REPLACE [=[            return new LV2PluginInstance { sampleRate, *blockSize, pathToBundle, *mapFeature };]=]
                         [=[            return tarvo::Lv2WrapperGuards::instantiate (sampleRate, *blockSize, [&]() -> LV2_Handle { return new LV2PluginInstance { sampleRate, *blockSize, pathToBundle, *mapFeature }; });]=])

# The state interface's save: it copies the whole state, and an allocation that fails reports an error to
# the host instead of throwing into it.
tarvo_juce_guard(REPLACE [=[                    return static_cast<LV2PluginInstance*> (instance)->store (store, handle, flags, features);]=]
                         [=[                    return tarvo::Lv2WrapperGuards::refusingExceptions ([&] { return static_cast<LV2PluginInstance*> (instance)->store (store, handle, flags, features); });]=])
# The state interface's restore, likewise.
tarvo_juce_guard(REPLACE [=[                    return static_cast<LV2PluginInstance*> (instance)->retrieve (retrieve, handle, flags, features);]=]
                         [=[                    return tarvo::Lv2WrapperGuards::refusingExceptions ([&] { return static_cast<LV2PluginInstance*> (instance)->retrieve (retrieve, handle, flags, features); });]=])

# LV2PluginInstance::retrieve, before it decodes the state text: the byte count in front of the base-64
# text sized the decoded block unchecked (negative or huge).
tarvo_juce_guard(AFTER [=[        if (type != mLV2_ATOM__String)
            return LV2_STATE_ERR_BAD_TYPE;
]=] [=[        if (! tarvo::Lv2StateText::isDecodable (static_cast<const char*> (data), size)) return LV2_STATE_ERR_UNKNOWN;]=])

# LV2PluginInstance::run resized its buffer keeping the content, which reallocates at every growth even
# within the prepared size: a block longer than the one before allocated on the audio thread. The inputs
# overwrite the buffer anyway.
tarvo_juce_guard(REPLACE [=[        audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), true, false, true);]=]
                         [=[        audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), false, false, true);]=])

# setValueFromHost, where every value a host sets (a patch:Set, a control port) reaches the parameter: its
# value is limited below, so it is no longer const.
tarvo_juce_guard(REPLACE [=[            const auto scaledValue = [&]]=] [=[            auto scaledValue = [&]]=])
# setValueFromHost, once the value is scaled: it reaches the processor inside 0..1, a value that is not a
# number is ignored.
tarvo_juce_guard(AFTER [=[                return value;
            }();]=] [=[            if (! tarvo::Lv2WrapperGuards::limitToNormalised (scaledValue)) return;]=])

# LV2PluginInstance's members, after the patch helper: hosts such as Ardour 7 and jalv show, save and
# automate control ports, not the patch properties the wrapper exposes the parameters as, so each parameter
# is also a control input port, after the wrapper's own ports (source/lv2/Lv2ControlPorts.h).
tarvo_juce_guard(AFTER [=[    lv2_shared::PatchSetHelper patchSetHelper { mapFeature, JucePlugin_LV2URI };]=]
                       [=[    tarvo::Lv2ControlPorts controlPorts { *processor, JucePlugin_LV2URI, (uint32_t) ports.indices.getPortIndexFor (PortKind::enabledInput) + 1, [this] (const char* uri) { return map (uri); } };]=])
# In front of LV2PluginInstance::createEditor: the control ports for the plug-in's window (see the UI below).
tarvo_juce_guard(BEFORE [=[    std::unique_ptr<AudioProcessorEditor> createEditor()]=]
                        [=[    tarvo::Lv2ControlPorts& getControlPorts() noexcept { return controlPorts; }]=])
# LV2PluginInstance::connect: the control ports take their buffers, JUCE's ports the rest.
tarvo_juce_guard(REPLACE [=[        ports.connect ((int) port, data);]=]
                         [=[        tarvo::Lv2WrapperGuards::connect (controlPorts, port, data, [&] { ports.connect ((int) port, data); });]=])
# LV2PluginInstance::run, at the start of each block: what the host changed at the ports reaches the
# parameters through the same call a patch:Set makes.
tarvo_juce_guard(AFTER [=[        playHead.invalidate();]=] [=[        controlPorts.applyChanges (parameters);]=])
# LV2PluginInstance::retrieve, before it reads the state: a restored state stands until the host sets a port
# again, whichever of the two the host does first.
tarvo_juce_guard(BEFORE [=[        // Try retrieving a port index (if this is a 'program' preset).]=]
                        [=[        controlPorts.markPortValuesSeen();]=])
# The plug-in's Turtle (dsp.ttl), where its lv2:port list ends after the "enabled" port: the control ports
# follow in the list.
tarvo_juce_guard(REPLACE [=[              "\t] ;\n"
              "\topts:supportedOption\n"]=]
                         [=[              "\t] , " << tarvo::Lv2ControlPorts::describe (proc, (uint32_t) indices.getPortIndexFor (PortKind::enabledInput) + 1) << " ;\n"
              "\topts:supportedOption\n"]=])

# LV2UIInstance's constructor takes the host's features: the plug-in's window writes what the plug-in set
# itself to the host's ports (source/lv2/Lv2UiPortWriter.h), with the host's touch feature for the gestures.
tarvo_juce_guard(REPLACE [=[                   Optional<float> scaleFactorIn)]=]
                         [=[                   Optional<float> scaleFactorIn, const LV2_Feature* const* features)]=])
# LV2UIInstance's member initialisers, after the editor: the port writer, on the instance's ports.
tarvo_juce_guard(REPLACE [=[          editor (plugin->createEditor())]=]
                         [=[          editor (plugin->createEditor()), portWriter (plugin->getControlPorts(), writeFunctionIn, controllerIn, features)]=])
# LV2UIInstance's members, after the editor: the port writer, in the order of the initialisers.
tarvo_juce_guard(AFTER [=[    bool hostRequestedResize = false;]=] [=[    tarvo::Lv2UiPortWriter portWriter;]=])
# The UI descriptor's instantiate, where it constructs LV2UIInstance: the host's features as well.
tarvo_juce_guard(REPLACE [=[                                       scaleFactor };]=]
                         [=[                                       scaleFactor, features };]=])
# LV2UIInstance::idleCallback, the host's idle call on its UI thread: the port writer's turn.
tarvo_juce_guard(AFTER [=[        messageThread->processPendingEvents();
       #endif]=] [=[        portWriter.update();]=])
tarvo_juce_guard_end("juce_LV2_Client.cpp" TARVO_GUARDED_LV2_CLIENT)

# ==== The format targets ============================================================================
set(TARVO_GUARDED_SOURCES "${TARVO_GUARDED_VST3_WRAPPER}" "${TARVO_GUARDED_LV2_CLIENT}")

# The format targets compile the guarded copies in place of the system's (see tarvo_use_guarded_wrappers).
function(tarvo_use_guarded_wrappers plugin_target)
    set(shims VST3 "${_tarvo_client_dir}/juce_audio_plugin_client_VST3.cpp" "${TARVO_GUARDED_VST3_WRAPPER}"
              LV2  "${_tarvo_client_dir}/juce_audio_plugin_client_LV2.cpp"  "${TARVO_GUARDED_LV2_CLIENT}")
    while(shims)
        list(POP_FRONT shims kind shim guarded)
        # JUCE's shim (juce_audio_plugin_client_VST3.cpp, ..._LV2.cpp) holds nothing but an #include of the
        # system's wrapper; JUCE's interface library juce::juce_audio_plugin_client_<kind> adds it to the
        # format's target. HEADER_FILE_ONLY keeps it listed there but no longer compiled: the target compiles
        # the guarded copy instead, the only definition of the wrapper (both would clash at link time).
        set_source_files_properties("${shim}" PROPERTIES HEADER_FILE_ONLY TRUE)
        if(TARGET ${plugin_target}_${kind})
            target_sources(${plugin_target}_${kind} PRIVATE "${guarded}")
        endif()
    endwhile()
endfunction()
