/*
 * Drives the LV2 plug-in block by block as a host would, with its UI open beside it if asked for.
 * The constructor fetches the port buffers and maps the URIs; a failure there is left as text in
 * error. Each block then sets the values, fills the inputs, runs the instance and checks the
 * outputs. The scratch buffer holds first the input and then the output, so blocks must run one
 * after another.
 */
#include "realtime/Lv2RealtimeSession.h"

#include <lv2/atom/atom.h>
#include <lv2/patch/patch.h>

namespace tarvo::test
{
namespace
{
// Must stay above the next line, which builds on it: objects in one file are initialised from top
// to bottom.
const juce::String pluginUri = lv2PluginUri;
const juce::String amount = pluginUri + ":drive", bypass = pluginUri + ":bypass", type = pluginUri + ":type";
// Blocks give the type in real units while the plug-in takes it normalised: type 6 is sent as
// 0.25.
constexpr float typeRangeEnd = 24.0f;   // the Type parameter's real range is 0..24
}   // namespace

Lv2RealtimeSession::Lv2RealtimeSession (Lv2World& w, bool silentInput)
    : world (w), plugin (world.findPlugin (pluginUri)), instance (world, plugin, realtimeMaxBlockSize),
      silent (silentInput), scratch (2, realtimeMaxBlockSize)
{
    if (plugin == nullptr || ! instance.isValid())
    {
        error = "lilv cannot load or instantiate " + pluginUri;
        return;
    }

    inputs = instance.getAudioBuffers (true);
    outputs = instance.getAudioBuffers (false);
    if (inputs.size() != 2 || outputs.size() != 2)
        error = "not a stereo plug-in";
    else if (! instance.setControl ("enabled", 1.0f))
        error = "no lv2:enabled port";
    mapEveryUriUsed();
}

Lv2RealtimeSession::~Lv2RealtimeSession() { closeEditor(); }

// The host's URID map is not thread-safe: the audio thread only looks up what is mapped before it starts.
void Lv2RealtimeSession::mapEveryUriUsed()
{
    for (const auto& uri : { amount, bypass, type })
        world.mapUri (uri.toRawUTF8());
    for (const auto* uri : { LV2_PATCH__Set, LV2_PATCH__property, LV2_PATCH__value, LV2_ATOM__Float, LV2_ATOM__URID,
                             LV2_ATOM__Chunk, LV2_ATOM__Object })
        world.mapUri (uri);
}

bool Lv2RealtimeSession::openEditor()
{
    // The window comes first because the UI needs its id as the parent.
    window = std::make_unique<X11HostWindow> (800, 600);
    if (! window->isOpen())
        return false;

    ui = std::make_unique<Lv2UiHost> (world, plugin, instance, window->getId());
    if (! ui->isOpen())
        error = ui->getError();
    return ui->isOpen();
}

void Lv2RealtimeSession::closeEditor()
{
    // The UI goes before the window it is embedded in.
    ui.reset();
    window.reset();
}

void Lv2RealtimeSession::pumpUi()
{
    if (ui != nullptr)
        ui->idle();
}

// At most realtimeMaxBlockSize samples, the size scratch was made with.
void Lv2RealtimeSession::fillInput (int numSamples)
{
    if (silent)
        scratch.clear (0, numSamples);
    else
        signal.fill (scratch, numSamples);

    for (int c = 0; c < 2; ++c)
        std::copy_n (scratch.getReadPointer (c), numSamples, inputs[(size_t) c]);
}

bool Lv2RealtimeSession::processBlock (const RealtimeBlock& block, ProcessCallObserver& observer)
{
    // Every other block through the control ports, as Ardour and jalv change the values, the others as
    // patch:Set messages, which the wrapper still accepts: both paths run on the audio thread.
    const auto typeValue = (float) block.type / typeRangeEnd, bypassValue = block.productBypass ? 1.0f : 0.0f;
    // Flips before it tests, so the first block goes through the ports.
    if ((viaPorts = ! viaPorts))
    {
        instance.setControl ("drive", block.amount);
        instance.setControl ("type", typeValue);
        instance.setControl ("bypass", bypassValue);
    }
    else
    {
        instance.setProperty (amount, block.amount);
        instance.setProperty (type, typeValue);
        instance.setProperty (bypass, bypassValue);
    }
    // The port says enabled, so the host's bypass is sent inverted. It is separate from the
    // product's own Bypass parameter.
    instance.setControl ("enabled", block.hostBypass ? 0.0f : 1.0f);
    fillInput (block.numSamples);

    // Observed for the run alone, which leaves out the session's own work before and after it.
    instance.setProcessCallObserver (&observer);
    instance.runBlock (block.numSamples);
    instance.setProcessCallObserver (nullptr);

    for (int c = 0; c < 2; ++c)
        scratch.copyFrom (c, 0, outputs[(size_t) c], block.numSamples);
    return countBadSamples (scratch, block.numSamples) == 0;
}

}   // namespace tarvo::test
