// Opens the plug-in's window in a fresh process and prints what that costs: wall and CPU time, resident
// and peak memory, each against the figures just before.
//   tarvo_editor_probe direct [--open-only]      the product's editor in a real window of this process,
//                                                painted, then every knob frame shown, then closed
//   tarvo_editor_probe vst3 BUNDLE [--load-only] the built bundle hosted as a DAW hosts it
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ProcessFigures.h"
#include "support/XErrorHandler.h"

#include "MainUI.h"

#include <iostream>

namespace
{
// Takes the current figures at the moment of the call, so it must directly follow the step being
// measured.
void print (const ProcessFigures& before, const std::string& label)
{
    std::cout << ProcessFigures::now().since (before, label) << std::endl;
}

void paintNow (juce::Component& window)
{
    // Paints at once instead of waiting for the message loop, so the cost falls into the next
    // figures. A component without a native window is skipped.
    if (auto* peer = window.getPeer())
        peer->performAnyPendingRepaintsNow();
}

/** Paints the whole window for every frame, as the window paints itself while the knob turns. */
void showEveryFrame (morvish::Knob& knob, juce::Component& window)
{
    juce::Image offscreen (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
    for (int frame = 0; frame < knob.numFrames; ++frame)
    {
        // Aims half a step past each frame: with 128 frames, frame 0 gives 0.5 / 127 = 0.004 and
        // frame 126 gives 126.5 / 127 = 0.996. Frame 127 would give 1.004, so it is capped at 1.
        // No listener is told of the sweep.
        knob.setValue (knob.proportionOfLengthToValue (juce::jmin (1.0, (frame + 0.5) / (knob.numFrames - 1))),
                       juce::dontSendNotification);
        juce::Graphics g (offscreen);
        window.paintEntireComponent (g, true);
    }
}

int probeDirect (bool visitFrames)
{
    const auto settings = juce::File::createTempFile ("tarvo-probe");
    settings.createDirectory();
    {
        DistortionAudioProcessor processor;
        processor.state.productFolder = settings;
        // Taken once the processor exists, so its construction is not counted as part of opening
        // the window.
        const auto start = ProcessFigures::now();

        auto editor = std::make_unique<DistortionAudioProcessorEditor> (processor);
        print (start, "editor made");
        editor->addToDesktop (0);
        editor->setVisible (true);
        paintNow (*editor);
        print (start, "window shown and painted");
        // The reference ends with the editor, so the frame counts are read before the reset below.
        auto& knob = *editor->getMainUI().amountKnob;
        std::cout << "knob frames drawn: " << knob.lazyFrames->getNumFramesMade() << std::endl;

        if (! visitFrames)
            return 0;
        // A second baseline: the sweep is reported on its own, and then again together with the
        // opening.
        const auto beforeFrames = ProcessFigures::now();
        showEveryFrame (knob, *editor);
        print (beforeFrames, "all 128 frames shown");
        print (start, "open, all frames shown");
        std::cout << "knob frames drawn: " << knob.lazyFrames->getNumFramesMade()
                  << ", kept: " << knob.lazyFrames->getNumFramesKept() << std::endl;
        editor.reset();
        // Lets the events left over from closing run before the last figures are taken.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        print (start, "window closed");
    }
    settings.deleteRecursively();
    return 0;
}

bool waitForWindow (juce::Component& window)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        // Both sides must reach the minimum: 262 x 193 still waits. Between checks the message
        // loop runs, so events that resize the window can arrive; after 20 seconds the wait gives
        // up.
        if (window.getWidth() >= 262 && window.getHeight() >= 194)
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return false;
}

int probeVst3 (const juce::File& bundle, bool loadOnly)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
        return 1;

    const auto start = ProcessFigures::now();
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    if (instance == nullptr)
        return 1;
    print (start, "plug-in loaded");
    // The window's figures count from here, which leaves out the cost of loading; the scan for
    // types came before the first baseline.
    const auto loaded = ProcessFigures::now();
    auto* loop = juce::MessageManager::getInstance();
    if (loadOnly)
    {
        // Runs events for as long as the windowed path does after its window is sized, from the
        // same baseline, as a comparison without a window.
        loop->runDispatchLoopUntil (1500);
        print (loaded, "no window, 1.5 s of events");
        return 0;
    }

    std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditor());
    window->addToDesktop (0);
    window->setVisible (true);
    if (! waitForWindow (*window))
        return 1;
    print (loaded, "window attached and sized");
    loop->runDispatchLoopUntil (1500);
    print (loaded, "window open, 1.5 s of events");
    // The window goes before the instance that made it, and the loop then handles the remaining
    // events.
    window.reset();
    loop->runDispatchLoopUntil (200);
    print (loaded, "window closed");
    return 0;
}
}   // namespace

int main (int argc, char* argv[])
{
    // Lives until main returns, so the message manager is there for everything the probes create
    // and destroy.
    const juce::ScopedJuceInitialiser_GUI juce;
    tarvo::test::installTolerantXErrorHandler();
    const juce::String mode (argc > 1 ? argv[1] : "");
    if (mode == "direct")
        return probeDirect (! (argc > 2 && juce::String (argv[2]) == "--open-only"));
    if (mode == "vst3" && argc > 2)
        return probeVst3 (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]),
                          argc > 3 && juce::String (argv[3]) == "--load-only");
    // Reached with no mode, an unknown one, or vst3 without a bundle; exit code 2 sets this apart
    // from a failed probe's 1.
    std::cerr << "usage: tarvo_editor_probe direct [--open-only] | vst3 BUNDLE [--load-only]\n";
    return 2;
}
