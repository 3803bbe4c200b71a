#pragma once

#include "host/Lv2LilvHost.h"
#include "realtime/Lv2UiHost.h"
#include "realtime/RealtimeSession.h"
#include "realtime/X11HostWindow.h"
#include "support/SignalChecks.h"

namespace tarvo::test
{
/** The built LV2 through lilv, stereo, with the parameter changes of each block as patch:Set messages on
    its control port, the host bypass on its lv2:enabled port, and its UI in an X window of the host's. */
class Lv2RealtimeSession : public RealtimeSession
{
public:
    Lv2RealtimeSession (Lv2World& world, bool silentInput);
    ~Lv2RealtimeSession() override;

    juce::String getError() const override { return error; }
    bool openEditor() override;
    void closeEditor() override;
    void pumpUi() override;
    bool processBlock (const RealtimeBlock& block, ProcessCallObserver& observer) override;
    int getNumParametersChanged() const override { return realtimeProductParametersChanged; }

private:
    void mapEveryUriUsed();
    void fillInput (int numSamples);

    Lv2World& world;
    const LilvPlugin* plugin;
    Lv2Instance instance;
    const bool silent;
    bool viaPorts = false;   // whether the last block set the values through the control ports
    std::vector<float*> inputs, outputs;
    juce::AudioBuffer<float> scratch;
    StreamingSignal signal{ 48000.0 };

    std::unique_ptr<X11HostWindow> window;
    std::unique_ptr<Lv2UiHost> ui;
    juce::String error;
};

}   // namespace tarvo::test
