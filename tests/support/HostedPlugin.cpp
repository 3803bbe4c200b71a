/*
 * Finds a built VST3 or LV2 bundle, loads its first plug-in through JUCE's hosting classes and
 * runs audio through it. The constructor does all the loading and does not throw on the failures
 * it checks: it leaves the instance null and the reason in the error text, so check isLoaded()
 * first. After that, prepare() must succeed before process() or processSilence() is called.
 */
#include "support/HostedPlugin.h"

#include "support/TempFolder.h"

#include <cstdlib>

namespace tarvo::test
{
namespace
{
// lilv expands "~/.lv2" from HOME when the LV2 format is built: an installed copy of the plug-in there
// would shadow the built bundle under the same URI, so the format is built with HOME on an empty folder.
class ScopedEmptyHome
{
public:
    ScopedEmptyHome()
    {
        // Copied into a juce::String at once, since the pointer from getenv may not survive the
        // setenv below.
        if (const auto* home = std::getenv ("HOME"))
            previous = home;

        setenv ("HOME", folder.get().getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedEmptyHome()
    {
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
    }

private:
    juce::String previous;
    // Members are destroyed after the destructor's body, so HOME is already restored when this
    // folder object goes.
    TempFolder folder{ "tarvo-empty-home" };
};

juce::String findLv2Identifier (juce::AudioPluginFormat& format, const juce::File& bundle)
{
    // The URIs the world knows before and after adding the bundle's folder: the new one is the bundle's.
    const auto before = [&]
    {
        const TempFolder emptyFolder{ "tarvo-empty-lv2-path" };
        return format.searchPathsForPlugins (juce::FileSearchPath (emptyFolder.get().getFullPathName()), false, false);
    }();

    // An LV2 search path lists folders that contain bundles, hence the parent and not the bundle
    // itself.
    const auto after = format.searchPathsForPlugins (
        juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);

    for (const auto& uri : after)
        if (! before.contains (uri))
            return uri;

    // Reached when the bundle's URI was already known before its folder was added; the constructor
    // turns the empty result into an error.
    return {};
}
}   // namespace

const char* getFormatName (PluginFormatKind kind) { return kind == PluginFormatKind::vst3 ? "VST3" : "LV2"; }

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PluginFormatKind.
void PrintTo (PluginFormatKind kind, std::ostream* os) { *os << getFormatName (kind); }

std::string formatTestName (const testing::TestParamInfo<PluginFormatKind>& info) { return getFormatName (info.param); }

juce::File HostedPlugin::getBundle (PluginFormatKind kind)
{
#if defined(TARVO_VST3_BUNDLE) && defined(TARVO_LV2_BUNDLE)
    return juce::File (kind == PluginFormatKind::vst3 ? TARVO_VST3_BUNDLE : TARVO_LV2_BUNDLE);
#else
    juce::ignoreUnused (kind);
    return {};
#endif
}

HostedPlugin::HostedPlugin (PluginFormatKind kind, double rate, int block) : sampleRate (rate), blockSize (block)
{
    const auto bundle = getBundle (kind);
    if (! bundle.isDirectory())
    {
        error = "no built " + juce::String (getFormatName (kind)) + " bundle at " + bundle.getFullPathName();
        return;
    }

    juce::String identifier;
    if (kind == PluginFormatKind::vst3)
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        identifier = bundle.getFullPathName();
    }
    else
    {
        {
            // The inner block limits the changed HOME to the building of the format; the search
            // that follows runs with the real one.
            const ScopedEmptyHome home;
            format = std::make_unique<juce::LV2PluginFormat>();
        }
        identifier = findLv2Identifier (*format, bundle);
        if (identifier.isEmpty())
        {
            error = "no new LV2 plug-in in " + bundle.getFullPathName() + " (shadowed by an installed copy?)";
            return;
        }
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, identifier);
    numTypesFound = found.size();
    if (found.isEmpty())
    {
        error = identifier + " holds no plug-in";
        return;
    }

    // Copied because the array owns the descriptions and is gone when the constructor returns.
    description = *found.getFirst();
    instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);
    if (instance == nullptr && error.isEmpty())
        error = "the format refused to create " + identifier;
}

HostedPlugin::~HostedPlugin()
{
    if (instance != nullptr && prepared)
        instance->releaseResources();

    // The instance goes before the format that created it.
    instance.reset();
}

juce::AudioPluginInstance& HostedPlugin::get() const
{
    jassert (instance != nullptr);
    return *instance;
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& name) const
{
    // The format's bypass may share its name with one of the plug-in's own parameters, so it is
    // excluded by pointer, not by name.
    auto* formatBypass = get().getBypassParameter();
    for (auto* parameter : get().getParameters())
        if (parameter != formatBypass && parameter->getName (1024) == name)
            return parameter;

    return nullptr;
}

bool HostedPlugin::prepare (const juce::AudioChannelSet& channels)
{
    auto& plugin = get();
    // A prepared plug-in is released before its layout changes. If the new layout is then refused,
    // it stays unprepared and process() may not be called.
    if (prepared)
    {
        plugin.releaseResources();
        prepared = false;
    }

    auto layout = plugin.getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;

    // Only the first bus in each direction is changed; further buses keep their current sets.
    layout.getChannelSet (true, 0) = channels;
    layout.getChannelSet (false, 0) = channels;
    if (! plugin.setBusesLayout (layout))
        return false;

    plugin.prepareToPlay (sampleRate, blockSize);
    prepared = true;
    return true;
}

void HostedPlugin::process (juce::AudioBuffer<float>& buffer)
{
    jassert (prepared);
    auto& plugin = get();
    // Input and output share one buffer, so it needs as many channels as the larger side.
    const auto channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    jassert (buffer.getNumChannels() >= channels);

    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 1200 samples at a block size of 512 run as 512, 512 and
        // 176.
        const auto length = juce::jmin (blockSize, buffer.getNumSamples() - start);
        // This buffer refers to the caller's samples without copying them, so the output lands in
        // place.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, start, length);
        // The plug-in may have left MIDI output here, which must not become input of the next
        // block.
        midi.clear();
        plugin.processBlock (block, midi);
    }
}

void HostedPlugin::processSilence()
{
    auto& plugin = get();
    juce::AudioBuffer<float> silence (
        juce::jmax (1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), 32);
    silence.clear();
    process (silence);
}

}   // namespace tarvo::test
