// Loads a built or installed VST3 the way a host does and prints its identity and parameters.
#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
/** What a listed parameter is for, where its name alone does not say: two of them switch bypassing. */
juce::String roleOf (juce::AudioPluginInstance& instance, juce::AudioProcessorParameter& parameter)
{
    // The address test comes first so that a host switch which is itself named "Bypass" is not
    // reported as the window's button. A null bypass parameter matches nothing here and falls
    // through to the name test.
    if (&parameter == instance.getBypassParameter())
        return "  <- the host's bypass switch, added by the VST3 wrapper (hosts show it as their own)";
    if (parameter.getName (64) == "Bypass")
        return "  <- the plug-in's own Bypass button in its window";
    return {};
}
}   // namespace

int main (int argc, char* argv[])
{
    // JUCE's message manager has to exist before a plug-in is loaded and outlast it; declared
    // first, this is destroyed last.
    juce::ScopedJuceInitialiser_GUI juce;

    // An absolute argument replaces the working directory, while a relative one is resolved
    // against it: build/A.vst3 run from /work gives /work/build/A.vst3.
    const auto bundle = argc > 1 ? juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]))
                                 : juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                       .getChildFile (".vst3/Morvish Tarvo X.vst3");
    if (! bundle.exists())
    {
        std::cerr << "tarvo-smoke: no plug-in at " << bundle.getFullPathName() << "\n";
        return 1;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    // One bundle may describe several plug-ins; the first found is the one loaded and printed.
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        std::cerr << "tarvo-smoke: " << bundle.getFullPathName() << " holds no VST3 plug-in\n";
        return 1;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    if (instance == nullptr)
    {
        std::cerr << "tarvo-smoke: cannot load the plug-in: " << error << "\n";
        return 1;
    }

    // This refers into the array, which owns the description and so must outlive the printing.
    const auto& d = *found[0];
    std::cout << "Loaded " << bundle.getFullPathName() << "\n"
              << "  name:         " << d.name << "\n"
              << "  vendor:       " << d.manufacturerName << "\n"
              << "  version:      " << d.version << "\n"
              << "  category:     " << d.category << "\n"
              << "  inputs/outputs: " << d.numInputChannels << "/" << d.numOutputChannels << "\n"
              << "  latency:      " << instance->getLatencySamples() << " samples\n"
              << "  tail:         " << instance->getTailLengthSeconds() << " s\n"
              << "  parameters:\n";

    // The current value is text in the parameter's own units, but the default is normalised to
    // 0..1: a linear -12 to 12 dB gain resting at 0 dB shows a default of 0.5.
    for (auto* p : instance->getParameters())
        std::cout << "    " << p->getParameterIndex() << "  " << p->getName (64) << " = " << p->getCurrentValueAsText()
                  << " (default " << p->getDefaultValue() << ")" << roleOf (*instance, *p) << "\n";

    return 0;
}
