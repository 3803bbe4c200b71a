#pragma once

#include <gtest/gtest.h>

#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "gui/ExoComboBox.h"
#include "gui/ImageToggleButton.h"
#include "gui/Knob.h"
#include "support/GestureRecorder.h"
#include "support/MenuDriver.h"
#include "support/MouseDriver.h"
#include "support/WaitUntil.h"

#include <atomic>
#include <memory>
#include <thread>

namespace tarvo::test
{
/** A processor, a window with the three product widgets, and what the host hears. */
class ProductWidgetsTest : public ::testing::Test
{
protected:
    ProductWidgetsTest()
    {
        panel.setSize (420, 420);
        knob.setBounds (20, 330, 60, 60);
        button.setBounds (120, 20, 100, 40);
        box.setBounds (120, 100, 200, 40);
        panel.addAndMakeVisible (knob);
        panel.addAndMakeVisible (button);
        panel.addAndMakeVisible (box);
        window = std::make_unique<TestWindow> (panel, &processor.state.getLookAndFeel());

        // What the engine receives, in real units.
        processor.state.bindToFunction (DRIVE, [this] (float v) { engineDrive = v; });
        processor.state.bindToFunction (TYPE, [this] (float v) { engineType = v; });
    }

    ~ProductWidgetsTest() override
    {
        for (auto* p : { drive, bypass, type })
            p->unBind();
        window.reset();
    }

    /** Waits until the refreshes the parameters have posted (after host changes and control reports)
        have run, and what was posted to the message loop before them. */
    bool refreshesHaveRun()
    {
        return waitUntil (
                   [this] {
                       return ! drive->isRefreshPending() && ! bypass->isRefreshPending() && ! type->isRefreshPending();
                   }) &&
               flushMessages();
    }

    /** Host automation: setValue on a thread that is not the message thread. */
    static void setFromHostThread (morvish::ExoAudioParameter& p, float value)
    {
        std::thread host ([&p, value] { p.setValue (value); });
        host.join();
    }

    DistortionAudioProcessor processor;
    morvish::ExoAudioParameter* drive = processor.state.getParameter (DRIVE);
    morvish::ExoAudioParameter* bypass = processor.state.getParameter (BYPASS);
    morvish::ExoAudioParameter* type = processor.state.getParameter (TYPE);
    GestureRecorder host{ processor };
    juce::Component panel;
    morvish::Knob knob;
    morvish::ImageToggleButton button;
    morvish::ExoComboBox box{ false };
    std::unique_ptr<TestWindow> window;
    MouseDriver mouse;
    std::atomic<float> engineDrive{ -1.0f }, engineType{ -1.0f };
};

}   // namespace tarvo::test
