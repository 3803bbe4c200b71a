// Time and peak memory of every reader and writer of outside text, for inputs of 1, 10 and 100 MB: saves
// with a long sequencer list, loads of it, loads of values made of character references, documents of
// distinct attributes, a settings file of references at construction, and the VST3 state check of private
// data out of proportion to its size. Each figure is one run; a reader that is linear in its input takes
// about ten times as long for ten times the input. Peak memory is the growth of the resident set over the
// operation (Linux's peak counter reset before it), beside the input's own size.

#include "PluginProcessor.h"
#include "support/TempFolder.h"
#include "vst3/Vst3StateFrame.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <thread>

namespace
{
constexpr size_t megabyte = 1 << 20;

long statusKilobytes (const char* field)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind (field, 0) == 0)
            return std::stol (line.substr (std::string (field).size()));
    return -1;
}

struct Figures
{
    double seconds;
    double peakMegabytes;   // negative when the system gives no peak counter to reset
};

Figures measure (const std::function<void()>& operation)
{
    malloc_trim (0);
    const bool resetPeak = static_cast<bool> (std::ofstream ("/proc/self/clear_refs") << "5");
    const auto before = statusKilobytes ("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    operation();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const auto peak = statusKilobytes ("VmHWM:");
    return { elapsed.count(), resetPeak && peak >= before ? (double) (peak - before) / 1024.0 : -1.0 };
}

void print (const char* what, size_t inputBytes, const Figures& figures, const juce::String& result)
{
    std::printf ("%-44s %8.1f MB %10.3f s %9.1f MB  %s\n", what, (double) inputBytes / (double) megabyte,
                 figures.seconds, figures.peakMegabytes, result.toRawUTF8());
    std::fflush (stdout);
}

/** Runs load while another thread takes and releases the callback lock as an audio thread does for each
    block; returns the figures of load and appends the longest wait for the lock to result. */
Figures loadBesideAudio (juce::AudioProcessor& processor, const std::function<void()>& load, juce::String& result)
{
    std::atomic<bool> loading{ true };
    double longestWait = 0.0;
    std::thread audio (
        [&]
        {
            while (loading.load())
            {
                const auto start = std::chrono::steady_clock::now();
                const juce::ScopedLock lock (processor.getCallbackLock());
                const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
                longestWait = std::max (longestWait, waited.count());
            }
        });
    const auto figures = measure (load);
    loading = false;
    audio.join();
    result << ", audio waited at most " << juce::String (longestWait * 1000.0, 1) << " ms";
    return figures;
}

/** The host blob's frame: "VC2!", the length, the text and a zero. */
juce::MemoryBlock framed (const juce::String& document)
{
    juce::MemoryOutputStream blob;
    blob.write ("VC2!", 4);
    blob.writeInt ((int) document.getNumBytesAsUTF8() + 1);
    blob.write (document.toRawUTF8(), document.getNumBytesAsUTF8());
    blob.writeByte (0);
    return blob.getMemoryBlock();
}

juce::String repeated (const char* unit, size_t bytes)
{
    juce::MemoryOutputStream text (bytes + 16);
    const auto unitLength = std::strlen (unit);
    for (size_t written = 0; written + unitLength <= bytes; written += unitLength)
        text.write (unit, unitLength);
    return text.toUTF8();
}

void sequencerSaveAndLoad (size_t bytes)
{
    DistortionAudioProcessor source;
    // "i,j,0.25000,1," is about 16 bytes a step.
    for (size_t i = 0; i < bytes / 16; ++i)
        source.state.sequencer.addStep ((int) (i % 1000), 3, 0.25f, true);

    juce::MemoryBlock blob;
    print ("save, sequencer list", bytes, measure ([&] { source.getStateInformation (blob); }), "");

    DistortionAudioProcessor target;
    juce::String result;
    const auto figures = loadBesideAudio (
        target, [&] { target.setStateInformation (blob.getData(), (int) blob.getSize()); }, result);
    print ("load, sequencer list", blob.getSize(), figures,
           (target.state.sequencer.steps.size() == source.state.sequencer.steps.size() ? "loaded" : "NOT LOADED") +
               result);
}

void referencesLoad (size_t bytes)
{
    const auto blob = framed ("<PluginState preset=\"" + repeated ("&#65;", bytes) + "\" drive=\"0.5\"/>");
    DistortionAudioProcessor target;
    juce::String result;
    const auto figures = loadBesideAudio (
        target, [&] { target.setStateInformation (blob.getData(), (int) blob.getSize()); }, result);
    print ("load, a value of character references", blob.getSize(), figures,
           (target.state.presetName.length() > 0 ? "loaded" : "NOT LOADED") + result);
}

void distinctAttributesLoad (size_t bytes)
{
    juce::MemoryOutputStream document;
    document << "<PluginState";
    for (int i = 0; (size_t) document.getDataSize() < bytes; ++i)
        document << " a" << i << "=\"1\"";
    document << "/>";
    const auto blob = framed (document.toString());
    DistortionAudioProcessor target;
    target.state.presetName = "kept";
    const auto figures = measure ([&] { target.setStateInformation (blob.getData(), (int) blob.getSize()); });
    print ("load, distinct attributes", blob.getSize(), figures,
           target.state.presetName == "kept" ? "refused" : "loaded");
}

void settingsFileAtConstruction (size_t bytes)
{
    tarvo::test::TempFolder maker;
    setenv (morvish::PluginState::makerFolderVariable, maker.get().getFullPathName().toRawUTF8(), 1);
    const auto file = maker.get().getChildFile ("TarvoX/Settings.txt");
    file.getParentDirectory().createDirectory();
    // The file's limit is 1 MB: the first size fills it, the larger ones are not read at all.
    const auto text = "<Settings SkinName=\"" + repeated ("&#65;", bytes - 32) + "\"/>";
    file.replaceWithText (text);
    juce::String skin;
    const auto figures = measure ([&] { skin = DistortionAudioProcessor().state.skinName; });
    print ("construction, Settings.txt of references", (size_t) file.getSize(), figures,
           skin.isNotEmpty() ? "read" : "not read (over 1 MB)");
    unsetenv (morvish::PluginState::makerFolderVariable);
}

void privateDataCheck (size_t bytes)
{
    // A chunk ending in JUCE's private data: a tree with one array property of one-byte values.
    juce::MemoryOutputStream data;
    data.write ("VC2!", 4);
    data.writeRepeatedByte (0, 8);
    const juce::uint8 head[] = { 'J', 'U', 'C', 'E', 0, 1, 1, 'x', 0, 1, 1, 7, 4 };
    const auto privateStart = data.getDataSize();
    data.write (head, sizeof (head));
    data.writeInt ((int) bytes);
    data.writeRepeatedByte (0, bytes);
    data.writeByte (0);
    data.writeInt64 ((juce::int64) (data.getDataSize() - privateStart));
    data.write ("JUCEPrivateData", 15);

    bool readable = true;
    const auto figures =
        measure ([&] { readable = tarvo::Vst3StateFrame::isReadable (data.getData(), data.getDataSize()); });
    print ("VST3 check, private data of array values", data.getDataSize(), figures, readable ? "accepted" : "refused");
}
}   // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("%-44s %11s %12s %12s\n", "operation", "input", "time", "peak");
    for (const size_t size : { megabyte, 10 * megabyte, 100 * megabyte })
    {
        sequencerSaveAndLoad (size);
        referencesLoad (size);
        distinctAttributesLoad (size);
        settingsFileAtConstruction (size);
        privateDataCheck (size);
    }
    return 0;
}
