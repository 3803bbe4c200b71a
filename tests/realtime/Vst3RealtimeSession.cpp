/*
 * Drives one VST3 instance for the real-time tests. The constructor sets the arrangement, finds
 * the four parameters and prepares the plug-in, and leaves a text in error when a step fails.
 * After that processBlock() sends the block's parameter values with its audio, while openEditor()
 * and closeEditor() manage the window, the frame and the view.
 */
#include "realtime/Vst3RealtimeSession.h"

using namespace Steinberg;

namespace tarvo::test
{
namespace
{
constexpr double typeRangeEnd = 24.0;   // the Type parameter's real range is 0..24
}   // namespace

Vst3RealtimeSession::Vst3RealtimeSession (Vst3Module& module, int channels, bool silentInput)
    : plugin (module), silent (silentInput), buffer (channels, realtimeMaxBlockSize)
{
    if (! plugin.isValid())
    {
        error = plugin.getError();
        return;
    }

    const auto arrangement = channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    // The arrangement comes before prepare(), because a VST3 component takes bus arrangements only
    // while it is inactive. The first step that fails skips the rest of the chain.
    if (! plugin.setArrangement (arrangement, arrangement))
        error = "the plug-in refuses " + juce::String (channels) + " channels";
    else if (! findParameters())
        error = "no Amount, Type, Bypass or host bypass parameter";
    else if (! plugin.prepare (48000.0, realtimeMaxBlockSize))
        error = "setupProcessing, setActive or setProcessing failed";
    else if (plugin.getNumChannels (Vst::kOutput) != channels)
        error = "the plug-in took a different arrangement";
    buffer.clear();

    // As a host's, the output queues exist before the audio thread starts: a value the plug-in reports there
    // allocates nothing on the host's side inside the process call.
    for (const auto& info : plugin.getParameterInfos())
        plugin.outputChanges.add (info.id, 0, 0.0);
    plugin.outputChanges.clear();
}

// Does nothing harmful when no editor was opened or it is already closed.
Vst3RealtimeSession::~Vst3RealtimeSession() { closeEditor(); }

bool Vst3RealtimeSession::findParameters()
{
    for (const auto& info : plugin.getParameterInfos())
    {
        const auto title = toJuceString (info.title);
        // The flag is tested before the titles, so a host bypass that is also titled "Bypass" is
        // not taken for the product's own.
        if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            hostBypassID = info.id;
        else if (title == "Amount")
            amountID = info.id;
        else if (title == "Type")
            typeID = info.id;
        else if (title == "Bypass")
            bypassID = info.id;
    }
    for (const auto id : { amountID, typeID, bypassID, hostBypassID })
        if (id == Vst::kNoParamId)
            return false;
    return true;
}

bool Vst3RealtimeSession::openEditor()
{
    window = std::make_unique<X11HostWindow> (800, 600);
    // A failure here or below leaves what was created so far to closeEditor(), which copes with a
    // missing view or window.
    if (! window->isOpen())
        return false;

    view = owned (plugin.controller->createView (Vst::ViewType::kEditor));
    if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
        return false;

    // Set before attached(), during which the view may already ask for a size.
    frame.onResize = [this] (int width, int height) { window->resize (width, height); };
    view->setFrame (&frame);
    return view->attached (reinterpret_cast<void*> (window->getId()), kPlatformTypeX11EmbedWindowID) == kResultTrue &&
           frame.getNumEventHandlers() > 0;   // the plug-in's messages now come through the host's loop
}

void Vst3RealtimeSession::closeEditor()
{
    if (view != nullptr)
    {
        // The view lets go of its parent window and then of the frame before it is released; the
        // window goes last, as the editor is embedded in it.
        view->removed();
        view->setFrame (nullptr);
        view = nullptr;
    }
    frame.onResize = nullptr;
    window.reset();
}

void Vst3RealtimeSession::fillInput (int numSamples)
{
    if (silent)
        buffer.clear (0, numSamples);
    else
        signal.fill (buffer, numSamples);
}

bool Vst3RealtimeSession::processBlock (const RealtimeBlock& block, ProcessCallObserver& observer)
{
    changes.clear();
    changes.add (amountID, 0, block.amount);
    // VST3 parameter values are normalised to 0..1, so a type of 12 is sent as 12 / 24 = 0.5.
    changes.add (typeID, 0, block.type / typeRangeEnd);
    changes.add (bypassID, 0, block.productBypass ? 1.0 : 0.0);
    changes.add (hostBypassID, 0, block.hostBypass ? 1.0 : 0.0);
    fillInput (block.numSamples);

    // Set for this one call only, since the observer belongs to the caller and may not outlive it.
    plugin.setProcessCallObserver (&observer);
    const auto result = plugin.process (buffer, block.numSamples, &changes, ! block.separateOutput, silent);
    plugin.setProcessCallObserver (nullptr);
    return result == kResultTrue && countBadSamples (buffer, block.numSamples) == 0;
}

}   // namespace tarvo::test
