#include "Lv2PresetWriter.h"

#include "ParameterIds.h"

namespace
{
const char* const prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                             "\n";

/** A float as Turtle decimal text that reads back as the same float. */
juce::String decimal (float value) { return juce::String ((double) value, 10); }
}   // namespace

Lv2PresetWriter::Lv2PresetWriter (juce::String uri) : pluginUri (std::move (uri)) {}

juce::String Lv2PresetWriter::getPresetUri (const FactoryPreset& preset) const
{
    return pluginUri + ":preset-" + preset.slug;
}

juce::String Lv2PresetWriter::getStatePropertyUri() const
{
    // The key JUCE's LV2 wrapper stores the state under (its plug-in URI, ":" and "StateString").
    return pluginUri + ":StateString";
}

juce::String Lv2PresetWriter::createPresetsTurtle (const std::vector<FactoryPreset>& presets) const
{
    juce::String ttl (prefixes);
    ttl << "<" << getStatePropertyUri() << ">\n"
        << "\ta rdf:Property ;\n"
        << "\trdfs:label \"plug-in state\" ;\n"
        << "\trdfs:comment \"The whole state of the plug-in, as the plug-in saves it.\" .\n\n";

    for (const auto& preset : presets)
    {
        // Base-64 text has no character that needs escaping in a Turtle string.
        const auto text = createFactoryPresetState (preset).toBase64Encoding();
        ttl << "<" << getPresetUri (preset) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
            << "\trdfs:label \"" << preset.name
            << "\" ;\n"
            // The port values too, for hosts that apply only those (and show them at once in their controls).
            << "\tlv2:port [\n"
            << "\t\tlv2:symbol \"" << DRIVE << "\" ;\n"
            << "\t\tpset:value " << decimal (preset.amount) << "\n"
            << "\t] , [\n"
            << "\t\tlv2:symbol \"" << BYPASS << "\" ;\n"
            << "\t\tpset:value " << decimal (0.0f) << "\n"
            << "\t] , [\n"
            << "\t\tlv2:symbol \"" << TYPE << "\" ;\n"
            << "\t\tpset:value " << decimal (preset.getNormalisedType()) << "\n"
            << "\t] ;\n"
            << "\tstate:state [\n"
            << "\t\t<" << getStatePropertyUri() << "> \"" << text << "\"\n"
            << "\t] .\n\n";
    }

    return ttl;
}

juce::String Lv2PresetWriter::createManifestEntries (const std::vector<FactoryPreset>& presets,
                                                     const juce::String& presetsFileName) const
{
    juce::String ttl;
    for (const auto& preset : presets)
        ttl << "<" << getPresetUri (preset) << ">\n"
            << "\ta <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
            << "\t<http://lv2plug.in/ns/lv2core#appliesTo> <" << pluginUri << "> ;\n"
            << "\t<http://www.w3.org/2000/01/rdf-schema#seeAlso> <" << presetsFileName << "> .\n\n";

    return ttl;
}
