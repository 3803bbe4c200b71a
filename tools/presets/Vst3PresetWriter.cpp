/*
 * Hosts the built plug-in once and, for each preset, loads a state into it and asks it for the
 * matching preset file.
 */
#include "Vst3PresetWriter.h"

Vst3PresetWriter::Vst3PresetWriter (const juce::File& vst3Bundle)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = "no VST3 plug-in in " + vst3Bundle.getFullPathName();
        return;
    }

    // On failure the instance stays null and error holds the reason; createPresetFile() needs a
    // loaded instance.
    instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

juce::MemoryBlock Vst3PresetWriter::createPresetFile (const FactoryPreset& preset)
{
    struct PresetVisitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { file = client.getPreset(); }
        juce::MemoryBlock file;
    };

    // JUCE's VST3 host restores the component from this document (see its setStateInformation).
    const auto blob = createFactoryPresetState (preset);
    juce::XmlElement document ("VST3PluginState");
    document.createNewChildElement ("IComponent")->addTextElement (blob.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (document, hostState);
    instance->setStateInformation (hostState.getData(), (int) hostState.getSize());

    PresetVisitor visitor;
    // Calls the visitor back before it returns, so the file can be read right after; without a
    // VST3 client it stays empty.
    instance->getExtensions (visitor);
    return visitor.file;
}
