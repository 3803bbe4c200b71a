#pragma once

#include "host/Vst3HostFrame.h"
#include "host/Vst3TestHost.h"
#include "realtime/RealtimeSession.h"
#include "realtime/X11HostWindow.h"
#include "support/SignalChecks.h"

namespace tarvo::test
{
/** The built VST3 through the raw interfaces, with the parameter changes of each block in its
    IParameterChanges and its editor in an X window whose frame offers the host's run loop. */
class Vst3RealtimeSession : public RealtimeSession
{
public:
    Vst3RealtimeSession (Vst3Module& module, int numChannels, bool silentInput);
    ~Vst3RealtimeSession() override;

    juce::String getError() const override { return error; }
    bool openEditor() override;
    void closeEditor() override;
    void pumpUi() override { frame.dispatch(); }
    bool processBlock (const RealtimeBlock& block, ProcessCallObserver& observer) override;
    int getNumParametersChanged() const override { return realtimeProductParametersChanged + 1; }

private:
    bool findParameters();
    void fillInput (int numSamples);

    Vst3Plugin plugin;
    const bool silent;
    Steinberg::Vst::ParamID amountID = Steinberg::Vst::kNoParamId, typeID = Steinberg::Vst::kNoParamId,
                            bypassID = Steinberg::Vst::kNoParamId, hostBypassID = Steinberg::Vst::kNoParamId;
    ParameterChanges changes;
    juce::AudioBuffer<float> buffer;
    StreamingSignal signal{ 48000.0 };

    Vst3HostFrame frame;
    std::unique_ptr<X11HostWindow> window;
    Steinberg::IPtr<Steinberg::IPlugView> view;
    juce::String error;
};

}   // namespace tarvo::test
