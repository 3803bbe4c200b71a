#pragma once

// Included only by the guarded copy of JUCE's VST3 wrapper that the build makes (cmake/TarvoJuceGuards.cmake),
// after JUCE's and the VST3 SDK's headers: the checks that the wrapper's entry points call first.

#include "HostSetupLimits.h"
#include "vst3/Vst3StateFrame.h"

#include <array>
#include <cmath>
#include <type_traits>

namespace tarvo
{
class Vst3WrapperGuards
{
public:
    /** The wrapper's own limit for the size of a state stream. */
    static constexpr std::size_t maxStateSize = 100 * 1024 * 1024;

    /** Brings a normalised value a host sets into 0..1; false for a value that is not a number. */
    template <typename Value>
    static bool limitToNormalised (Value& value) noexcept
    {
        if (std::isnan (value))
            return false;
        value = juce::jlimit (Value (0), Value (1), value);
        return true;
    }

    /** Reads the whole stream as the wrapper does, and hands load() a stream of the same bytes only when
        Vst3StateFrame finds them readable; otherwise the state is refused and nothing changes. */
    template <typename Load>
    static Steinberg::tresult loadCheckedState (Steinberg::IBStream* state, Load&& load)
    {
        if (state == nullptr)
            return Steinberg::kInvalidArgument;

        return refusingExceptions ([&] { return loadReadableState (*state, load); });
    }

private:
    template <typename Load>
    static Steinberg::tresult loadReadableState (Steinberg::IBStream& state, Load& load)
    {
        juce::MemoryOutputStream bytes;
        if (! readWholeStream (state, bytes) || bytes.getDataSize() == 0 ||
            ! Vst3StateFrame::isReadable (bytes.getData(), bytes.getDataSize()))
            return Steinberg::kResultFalse;

        Steinberg::MemoryStream checked (const_cast<void*> (bytes.getData()), (Steinberg::TSize) bytes.getDataSize());
        return load (&checked);
    }

public:
    /** True for an arrangement of at least one and at most the buses the processor has, with the arrays it
        counts. */
    static bool busArrangementsFit (const juce::AudioProcessor& processor,
                                    const Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                    const Steinberg::Vst::SpeakerArrangement* outputs,
                                    Steinberg::int32 numOuts) noexcept
    {
        return busArrangementsFit (inputs, numIns, processor.getBusCount (true), outputs, numOuts,
                                   processor.getBusCount (false));
    }

    static bool busArrangementsFit (const Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                    int numInputBuses, const Steinberg::Vst::SpeakerArrangement* outputs,
                                    Steinberg::int32 numOuts, int numOutputBuses) noexcept
    {
        return numIns >= 0 && numOuts >= 0 && numIns + numOuts > 0 && numIns <= numInputBuses &&
               numOuts <= numOutputBuses && (numIns == 0 || inputs != nullptr) && (numOuts == 0 || outputs != nullptr);
    }

    /** Asks restarter for a restart with flags when there is a processor and the host's own thread runs JUCE's
        message queue (see hostThreadRunsMessages()); the restart reaches the host from that queue, after the
        host's call has returned. */
    template <typename Restarter>
    static void restartFromMessageQueue (const juce::AudioProcessor* processor, Restarter& restarter,
                                         Steinberg::int32 flags)
    {
        if (processor != nullptr && hostThreadRunsMessages())
            restarter.restart (flags);
    }

    /** True when JUCE's message queue runs on a thread of the host's (its run loop drives it once the
        plug-in's view is attached), so that a call posted there reaches the host on its UI thread; false while
        the plug-in's private message thread runs the queue. Only while a component holds that thread: a first
        reference would start it. */
    static bool hostThreadRunsMessages()
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            return true;
        const juce::SharedResourcePointer<juce::MessageThread> privateMessageThread;
        return ! privateMessageThread->isRunning();
    }

    /** setUp (setup)'s result for a setup the plug-in can run at (isUsableSetup), kResultFalse for any other
        or when setUp throws; a refused setup leaves the previous one as it was. */
    template <typename SetUp>
    static Steinberg::tresult setupUsableOnly (Steinberg::Vst::ProcessSetup& setup, SetUp&& setUp) noexcept
    {
        if (! isUsableSetup (setup.sampleRate, setup.maxSamplesPerBlock))
            return Steinberg::kResultFalse;

        return refusingExceptions ([&] { return setUp (setup); });
    }

    /** get()'s result for a parameter index inside 0 .. count - 1, kInvalidArgument for any other. */
    template <typename Get>
    static Steinberg::tresult parameterInfoInside (Steinberg::int32 index, Steinberg::int32 count, Get&& get)
    {
        if (! juce::isPositiveAndBelow (index, count))
            return Steinberg::kInvalidArgument;

        return get();
    }

    /** The title of the bypass parameter that the wrapper adds for the host: the product's own is "Bypass". */
    static constexpr const char* hostBypassTitle = "Host Bypass";

    /** True for a finite, positive sample rate and a block size the plug-in can prepare for. */
    static bool isUsableSetup (double sampleRate, Steinberg::int32 maxSamplesPerBlock) noexcept
    {
        return HostSetupLimits::isUsable (sampleRate, maxSamplesPerBlock);
    }

    /** call()'s result, or kResultFalse when it throws (an allocation the host's request made fail). */
    template <typename Call>
    static Steinberg::tresult refusingExceptions (Call&& call) noexcept
    {
        return HostSetupLimits::withoutExceptions<Steinberg::tresult> (Steinberg::kResultFalse, call);
    }

    /** When a block is longer than the prepared size (or the size is negative), calls process() for
        consecutive slices of at most that size, on views into the host's buffers, and returns true;
        false when the block fits and the caller processes it itself. A block that cannot be sliced
        (no prepared size, more buses or channels than the views hold) comes out silent. */
    template <typename FloatType, typename Process>
    static bool processInSlices (Steinberg::Vst::ProcessData& data, int preparedSize, Process&& process)
    {
        if (data.numSamples >= 0 && data.numSamples <= juce::jmax (0, preparedSize))
            return false;
        if (data.numSamples < 0)
            return true;
        if (preparedSize <= 0 || ! fitsViews<FloatType> (data))
        {
            clearOutputs<FloatType> (data);
            return true;
        }

        std::array<Steinberg::Vst::AudioBusBuffers, maxBuses> inputs, outputs;
        std::array<FloatType*, maxChannels> channels;
        auto slice = data;
        for (Steinberg::int32 offset = 0; offset < data.numSamples; offset += preparedSize)
        {
            slice.numSamples = juce::jmin (preparedSize, data.numSamples - offset);
            std::size_t used = 0;
            slice.inputs = makeViews<FloatType> (data.inputs, data.numInputs, offset, inputs, channels, used);
            slice.outputs = makeViews<FloatType> (data.outputs, data.numOutputs, offset, outputs, channels, used);
            process (slice);
        }
        return true;
    }

private:
    static constexpr std::size_t maxBuses = 16, maxChannels = 64;

    static bool readWholeStream (Steinberg::IBStream& state, juce::MemoryOutputStream& bytes)
    {
        if (state.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr) != Steinberg::kResultTrue)
            return false;

        constexpr Steinberg::int32 chunk = 4096;
        char buffer[chunk];
        for (;;)
        {
            Steinberg::int32 numRead = 0;
            const auto status = state.read (buffer, chunk, &numRead);
            if (numRead <= 0)
                return true;
            if (numRead > chunk || bytes.getDataSize() + (std::size_t) numRead > maxStateSize)
                return false;
            bytes.write (buffer, (std::size_t) numRead);
            if (status != Steinberg::kResultOk)
                return true;
        }
    }

    template <typename FloatType>
    static FloatType** channelsOf (Steinberg::Vst::AudioBusBuffers& bus) noexcept
    {
        if constexpr (std::is_same_v<FloatType, float>)
            return bus.channelBuffers32;
        else
            return bus.channelBuffers64;
    }

    template <typename FloatType>
    static bool fitsViews (Steinberg::Vst::ProcessData& data) noexcept
    {
        std::size_t total = 0;
        for (auto [buses, count] :
             { std::pair{ data.inputs, data.numInputs }, std::pair{ data.outputs, data.numOutputs } })
        {
            if (count < 0 || (std::size_t) count > maxBuses || (count > 0 && buses == nullptr))
                return false;
            for (Steinberg::int32 b = 0; b < count; ++b)
            {
                if (buses[b].numChannels < 0)
                    return false;
                total += (std::size_t) buses[b].numChannels;
            }
        }
        return total <= maxChannels;
    }

    template <typename FloatType>
    static Steinberg::Vst::AudioBusBuffers* makeViews (Steinberg::Vst::AudioBusBuffers* buses, Steinberg::int32 count,
                                                       Steinberg::int32 offset,
                                                       std::array<Steinberg::Vst::AudioBusBuffers, maxBuses>& views,
                                                       std::array<FloatType*, maxChannels>& channels, std::size_t& used)
    {
        if (buses == nullptr)
            return nullptr;

        for (Steinberg::int32 b = 0; b < count; ++b)
        {
            auto& view = views[(std::size_t) b];
            view = buses[b];
            auto** source = channelsOf<FloatType> (buses[b]);
            if (source == nullptr)
                continue;

            auto** target = channels.data() + used;
            for (Steinberg::int32 c = 0; c < buses[b].numChannels; ++c)
                target[c] = source[c] != nullptr ? source[c] + offset : nullptr;
            used += (std::size_t) buses[b].numChannels;

            if constexpr (std::is_same_v<FloatType, float>)
                view.channelBuffers32 = target;
            else
                view.channelBuffers64 = target;
        }
        return views.data();
    }

    template <typename FloatType>
    static void clearOutputs (Steinberg::Vst::ProcessData& data) noexcept
    {
        if (data.outputs == nullptr)
            return;
        for (Steinberg::int32 b = 0; b < data.numOutputs; ++b)
            if (auto** channels = channelsOf<FloatType> (data.outputs[b]))
                for (Steinberg::int32 c = 0; c < data.outputs[b].numChannels; ++c)
                    if (channels[c] != nullptr)
                        juce::FloatVectorOperations::clear (channels[c], data.numSamples);
    }
};
}   // namespace tarvo
