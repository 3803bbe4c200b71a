#pragma once

// Included by the guarded copy of JUCE's LV2 wrapper (cmake/TarvoJuceGuards.cmake) and by the plug-in's UI
// side (Lv2UiPortWriter); free of LV2 headers, whose copies in JUCE and in the system clash.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tarvo
{
/** The plug-in's parameters as LV2 control input ports, one per parameter in the processor's order, numbered
    from the first index after the wrapper's own ports.

    Hosts such as Ardour 7 and jalv show, save, restore and automate control ports, not patch properties. The
    wrapper's audio thread reads every port at the start of each run(); a value that differs from the one the
    port held at the last look reaches the parameter through the wrapper's own host path (the same call a
    patch:Set makes), so the sound follows exactly as it follows a host change. A port that keeps its value
    never touches the parameter: the plug-in's own window, a restored state or a preset keep what they set
    until the host moves the port. */
class Lv2ControlPorts
{
public:
    /** mapUri maps a URI to its URID (the host's urid:map). */
    template <typename MapUri>
    Lv2ControlPorts (juce::AudioProcessor& processorToUse, const char* pluginUri, uint32_t firstPortIndex,
                     MapUri&& mapUri)
        : processor (processorToUse), firstIndex (firstPortIndex),
          ports ((size_t) getParameterIds (processorToUse).size())
    {
        const auto ids = getParameterIds (processorToUse);
        for (size_t i = 0; i < ports.size(); ++i)
        {
            ports[i].urid = mapUri ((juce::String (pluginUri) + ":" + ids[(int) i]).toRawUTF8());
            ports[i].allowed = getAllowedValues (*processorToUse.getParameters()[(int) i], ids[(int) i]);
        }
    }

    /** Takes the buffer of one of these ports; false when the port is none of them. */
    bool connect (uint32_t port, void* data) noexcept;

    /** Audio thread, start of run(): hands each port value that changed since the last look, limited to 0..1
        (a value that is not a number is ignored), to storage.setValueFromHost (urid, value). A toggle or a
        choice takes the nearest of its values: hosts save port values in fewer digits than a float needs
        (JUCE's host writes 2/24 as 0.08333334, one step above), and the parameter then holds exactly the
        value it holds for that choice in every other format. */
    template <typename Storage>
    void applyChanges (Storage& storage) noexcept
    {
        for (auto& port : ports)
        {
            if (port.data == nullptr)
                continue;

            const auto value = *port.data;
            if (value == port.seen.load (std::memory_order_relaxed))
                continue;

            port.seen.store (value, std::memory_order_relaxed);
            if (std::isnan (value))
                continue;

            const auto limited = port.allowed.empty() ? juce::jlimit (0.0f, 1.0f, value) : nearestAllowed (port, value);
            storage.setValueFromHost (port.urid, limited);
            port.appliedValue.store (limited, std::memory_order_relaxed);
            port.appliedCount.fetch_add (1, std::memory_order_release);
        }
    }

    /** Before a state is restored: the values the ports hold now count as seen, so the restored state stands
        until the host sets a port again (Ardour sets the ports first, then restores the state; a host that
        sets them after the state changes them as it would at any time). */
    void markPortValuesSeen() noexcept;

    int getNumPorts() const noexcept { return (int) ports.size(); }
    uint32_t getPortIndex (int port) const noexcept { return firstIndex + (uint32_t) port; }
    juce::AudioProcessor& getProcessor() const noexcept { return processor; }
    /** The parameter a port stands for (the processor's parameter of the same index). */
    juce::AudioProcessorParameter* getParameter (int port) const;

    /** What the audio thread last took from a port, and how many values it took from it so far. */
    struct Applied
    {
        uint32_t count = 0;
        float value = 0.0f;
    };
    Applied getApplied (int port) const noexcept;

    /** The Turtle of the ports, "[ ... ] , [ ... ]", for the plug-in's lv2:port list in dsp.ttl. */
    static juce::String describe (juce::AudioProcessor& processor, uint32_t firstPortIndex);

private:
    static juce::StringArray getParameterIds (juce::AudioProcessor& processor);
    /** The values a toggle (0 and 1) or a choice (one per name) takes; empty for a continuous parameter. */
    static std::vector<float> getAllowedValues (juce::AudioProcessorParameter& parameter, const juce::String& id);

    struct Port
    {
        uint32_t urid = 0;
        const float* data = nullptr;
        std::atomic<float> seen{ std::numeric_limits<float>::quiet_NaN() };
        std::atomic<float> appliedValue{ 0.0f };
        std::atomic<uint32_t> appliedCount{ 0 };
        std::vector<float> allowed;
    };

    static float nearestAllowed (const Port& port, float value) noexcept
    {
        auto nearest = port.allowed.front();
        for (const auto candidate : port.allowed)
            if (std::abs (candidate - value) < std::abs (nearest - value))
                nearest = candidate;
        return nearest;
    }

    juce::AudioProcessor& processor;
    const uint32_t firstIndex;
    std::vector<Port> ports;
};
}   // namespace tarvo
