/*
 * Ties the host's control-port buffers to the processor's parameters and writes the Turtle that
 * announces those ports. A parameter's position in the processor's list is the key throughout:
 * connect(), getParameter() and describe() all count from it, so describe() needs the same first
 * index as the instance or the host's port numbers would reach other parameters. Values the audio
 * thread has applied are read back through atomics by getApplied().
 */
#include "lv2/Lv2ControlPorts.h"

#include "ParameterIds.h"
#include "SaturationType.h"

namespace tarvo
{
namespace
{
/** A float as Turtle decimal text that reads back as the same float. */
juce::String decimal (float value) { return juce::String ((double) value, 10); }
}   // namespace

bool Lv2ControlPorts::connect (uint32_t port, void* data) noexcept
{
    // The upper bound is tested on the offset, not the port number: with firstIndex 5 and three
    // ports, 5 to 7 pass, while 8 gives offset 3 and is left to the caller.
    if (port < firstIndex || port - firstIndex >= ports.size())
        return false;

    // A null buffer is accepted and disconnects the port; applyChanges() and markPortValuesSeen()
    // skip it until a buffer is set again.
    ports[port - firstIndex].data = static_cast<const float*> (data);
    return true;
}

void Lv2ControlPorts::markPortValuesSeen() noexcept
{
    // Only seen moves here. appliedCount stays as it is, so the UI's writer does not mistake these
    // values for ones the parameters took.
    for (auto& port : ports)
        if (port.data != nullptr)
            port.seen.store (*port.data, std::memory_order_relaxed);
}

juce::AudioProcessorParameter* Lv2ControlPorts::getParameter (int port) const
{
    return processor.getParameters()[port];
}

Lv2ControlPorts::Applied Lv2ControlPorts::getApplied (int port) const noexcept
{
    const auto& p = ports[(size_t) port];
    Applied result;
    // The count is read first, with acquire, to pair with the release increment in applyChanges():
    // the value read next is at least as new as this count. If it is newer still, the higher count
    // shows up on a later call.
    result.count = p.appliedCount.load (std::memory_order_acquire);
    result.value = p.appliedValue.load (std::memory_order_relaxed);
    return result;
}

juce::StringArray Lv2ControlPorts::getParameterIds (juce::AudioProcessor& processor)
{
    juce::StringArray ids;
    for (auto* parameter : processor.getParameters())
    {
        // A parameter without an ID still gets an entry, its index as text, so positions in this
        // list keep matching parameter indices.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        ids.add (withId != nullptr ? withId->paramID : juce::String (parameter->getParameterIndex()));
    }
    return ids;
}

std::vector<float> Lv2ControlPorts::getAllowedValues (juce::AudioProcessorParameter& parameter, const juce::String& id)
{
    if (id == BYPASS)
        return { 0.0f, 1.0f };

    std::vector<float> values;
    // The parameter itself converts each name, so the list holds the values it uses for them. For
    // any other id the list stays empty, which makes applyChanges() clamp instead of snapping.
    if (id == TYPE)
        for (const auto& name : SaturationType::names())
            values.push_back (parameter.getValueForText (name));
    return values;
}

juce::String Lv2ControlPorts::describe (juce::AudioProcessor& processor, uint32_t firstPortIndex)
{
    const auto ids = getParameterIds (processor);
    juce::String ttl;

    for (int i = 0; i < ids.size(); ++i)
    {
        const auto& id = ids[i];
        auto* parameter = processor.getParameters()[i];

        ttl << (i == 0 ? "[\n" : " , [\n") << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
            << "\t\tlv2:index " << juce::String (firstPortIndex + (uint32_t) i) << " ;\n"
            << "\t\tlv2:symbol \"" << id << "\" ;\n"
            << "\t\tlv2:name \"" << parameter->getName (1024)
            << "\" ;\n"
            // The normalised values the plug-in has always stored, so saved values keep their meaning.
            << "\t\tlv2:default " << decimal (parameter->getDefaultValue()) << " ;\n"
            << "\t\tlv2:minimum 0.0 ;\n"
            << "\t\tlv2:maximum 1.0 ;\n";

        if (id == BYPASS)
        {
            ttl << "\t\tlv2:portProperty lv2:toggled ;\n";
        }
        else if (id == TYPE)
        {
            // The eight names at the values the parameter stores for them; hosts offer only these.
            ttl << "\t\tlv2:portProperty lv2:enumeration ;\n"
                << "\t\tlv2:scalePoint ";
            const auto values = getAllowedValues (*parameter, id);
            for (size_t n = 0; n < values.size(); ++n)
                ttl << (n == 0 ? "[\n" : " , [\n") << "\t\t\trdfs:label \"" << parameter->getText (values[n], 1024)
                    << "\" ;\n"
                    << "\t\t\trdf:value " << decimal (values[n]) << "\n\t\t]";
            ttl << " ;\n";
        }
        else if (id == DRIVE)
        {
            // 0..1 of full drive; the unit (in dsp.ttl) converts to percent by a factor of 100.
            ttl << "\t\tunits:unit plug:fraction ;\n";
        }

        ttl << "\t]";
    }

    return ttl;
}
}   // namespace tarvo
