// Writes the plug-in's factory presets:
//   tarvo-presets lv2 PLUGIN_URI BUNDLE_DIR MANIFEST_ENTRIES_FILE
//       presets.ttl into the LV2 bundle, and the manifest entries that list them into the given file;
//   tarvo-presets vst3 VST3_BUNDLE OUTPUT_DIR
//       one .vstpreset file per preset into OUTPUT_DIR (older .vstpreset files there are removed).
// Exit code 0 when everything was written, 1 otherwise (with a message on stderr).

#include "Lv2PresetWriter.h"
#include "Vst3PresetWriter.h"
#include "state/PluginState.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "tarvo-presets: " << message << std::endl;
    return 1;
}

bool write (const juce::File& file, const void* data, size_t size)
{
    return file.getParentDirectory().createDirectory() && file.replaceWithData (data, size);
}

int writeLv2 (const juce::String& uri, const juce::File& bundle, const juce::File& manifestEntries)
{
    const Lv2PresetWriter writer (uri);
    const auto& presets = getFactoryPresets();
    const auto presetsText = writer.createPresetsTurtle (presets).toStdString();
    const auto entries = writer.createManifestEntries (presets, "presets.ttl").toStdString();

    if (! write (bundle.getChildFile ("presets.ttl"), presetsText.data(), presetsText.size()))
        return fail ("cannot write presets.ttl into " + bundle.getFullPathName());
    if (! write (manifestEntries, entries.data(), entries.size()))
        return fail ("cannot write " + manifestEntries.getFullPathName());
    return 0;
}

int writeVst3 (const juce::File& vst3Bundle, const juce::File& outputDir)
{
    Vst3PresetWriter writer (vst3Bundle);
    if (! writer.isLoaded())
        return fail ("cannot load " + vst3Bundle.getFullPathName() + ": " + writer.getError());

    for (const auto& old : outputDir.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        old.deleteFile();

    for (const auto& preset : getFactoryPresets())
    {
        const auto file = writer.createPresetFile (preset);
        if (file.isEmpty())
            return fail ("the plug-in wrote no preset for \"" + preset.name + "\"");

        const auto target = outputDir.getChildFile (Vst3PresetWriter::getFileName (preset));
        if (! write (target, file.getData(), file.getSize()))
            return fail ("cannot write " + target.getFullPathName());
    }
    return 0;
}
}   // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // The processor reads and creates its settings in the maker's folder: at build time, a scratch one.
    const auto scratch = juce::File::createTempFile ("tarvo-presets");
    scratch.createDirectory();
    setenv (morvish::PluginState::makerFolderVariable, scratch.getFullPathName().toRawUTF8(), 1);

    int result = 2;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        if (args.size() == 4 && args[0] == "lv2")
            result = writeLv2 (args[1], juce::File (args[2]), juce::File (args[3]));
        else if (args.size() == 3 && args[0] == "vst3")
            result = writeVst3 (juce::File (args[1]), juce::File (args[2]));
        else
            std::cerr << "usage: tarvo-presets lv2 PLUGIN_URI BUNDLE_DIR MANIFEST_ENTRIES_FILE\n"
                         "       tarvo-presets vst3 VST3_BUNDLE OUTPUT_DIR"
                      << std::endl;
    }

    scratch.deleteRecursively();
    return result;
}
