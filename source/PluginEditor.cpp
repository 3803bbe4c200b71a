/*
 * Assembles the window in its constructor and leaves painting and layout to the base class. The
 * panel becomes the base's content, then its three controls are bound to the processor's
 * parameters. Size limits follow, and the stored size is restored last, once they are in place.
 */
#include "PluginEditor.h"

#include "MainUI.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"

DistortionAudioProcessorEditor::DistortionAudioProcessorEditor (DistortionAudioProcessor& owner)
    : morvish::ExoAudioProcessorEditor (owner), audioProcessor (owner), state (&owner.state)
{
    setLookAndFeel (&state->getLookAndFeel());

    auto panel = std::make_unique<MainUI>();
    // Taken before the move, which empties the pointer; the panel itself lives on as the content.
    auto& ui = *panel;
    setContent (std::move (panel));
    createResizer();
    ui.registry = state;

    auto* drive = state->getParameter (DRIVE);
    drive->showPopupDisplay = false;
    drive->bind (ui.amountKnob.get(), true);
    state->getParameter (TYPE)->bind (ui.typeBox.get(), true);
    state->getParameter (BYPASS)->bind (ui.bypassButton.get(), true);

    sizeFileUsesScale = false;
    baseWidth = ui.getWidth();
    baseHeight = ui.getHeight();

    setFixedAspectRatio ((double) ((float) baseWidth / (float) baseHeight));
    defaultIsHalfSize = true;
    setMaximumSize (MainUI::panelWidth, MainUI::panelHeight);
    // Integer division: a 788 x 582 panel gives a minimum of 262 x 194.
    setMinimumSize (baseWidth / 3, baseHeight / 3);

    restoreSize();
}

// The panel unbinds the parameters in its own destructor, run by the base's.
DistortionAudioProcessorEditor::~DistortionAudioProcessorEditor() = default;

// The cast holds because the constructor installs a MainUI as content.
MainUI& DistortionAudioProcessorEditor::getMainUI() const { return static_cast<MainUI&> (*content); }

void DistortionAudioProcessorEditor::paint (juce::Graphics&) {}

void DistortionAudioProcessorEditor::resized() { morvish::ExoAudioProcessorEditor::resized(); }
