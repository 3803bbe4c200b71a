/*
 * Registers the parameters and routes their changes to the audio side. Callbacks store bypass in
 * an atomic flag and pass Amount and Type to the saturation stage; processBlock() then either
 * leaves the buffer alone or has that stage rewrite it in place. The constructor adds parameters
 * before binding callbacks to them, and reads the settings file last. State and program names are
 * delegated to the base class.
 */
#include "PluginProcessor.h"

#include "ParameterIds.h"
#include "PluginEditor.h"
#include "TarvoLookAndFeel.h"
#include "parameters/OnOffParameter.h"
#include "parameters/PercentParameter.h"
#include "parameters/StringListParameter.h"

DistortionAudioProcessor::DistortionAudioProcessor()
    : morvish::ExoAudioProcessor (BusesProperties()
                                      .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                      .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      typeNames (SaturationType::names())
{
    // Set first, since the folder below is derived from it.
    state.productName = "TarvoX";
    state.productFolder = state.makerFolder.getChildFile (state.productName);

    state.setLookAndFeel (std::make_unique<TarvoLookAndFeel>());

    // Keep the order Amount, Bypass, Type: hosts go by position, so a swap would point saved
    // automation at another parameter.
    auto* drive = new morvish::PercentParameter (DRIVE, "Amount", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    drive->popupMenuEnabled = false;
    state.addAudioParameter (drive);
    state.addAudioParameter (new morvish::OnOffParameter (BYPASS, "Bypass", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f));
    state.addAudioParameter (new morvish::StringListParameter (TYPE, "Type", 1.0f, 0.0f, 24.0f, 1.0f, 1.0f, typeNames));

    // Any non-zero value bypasses. The flag is atomic because the callback may run on a different
    // thread from processBlock().
    state.bindToFunction (BYPASS, [this] (float value) { bypassed.store (value != 0.0f); });
    state.bindToFunction (DRIVE, [this] (float value) { saturation.setAmount (value); });
    state.bindToFunction (TYPE,
                          [this] (float value)
                          {
                              // Holds off processing while the curve changes, as
                              // setDistortionType() requires; setAmount() above needs no lock.
                              const juce::ScopedLock lock (getCallbackLock());
                              // In the default rounding mode 2.5 selects 2 and 3.5 selects 4.
                              saturation.setDistortionType ((int) std::nearbyint (value));   // ties to even
                          });

    state.readSettingsFile();
}

DistortionAudioProcessor::~DistortionAudioProcessor() = default;

const juce::String DistortionAudioProcessor::getName() const { return "Morvish Tarvo X"; }

void DistortionAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // The block size goes unused because the stage slices buffers of any length itself.
    saturation.prepare (sampleRate);

    // An LV2 host shows the values it last heard of; a fresh instance has told it none.
    announceParameterValuesToHost();
}

void DistortionAudioProcessor::releaseResources() {}

void DistortionAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Silence and long decays would otherwise run the filters and the follower on denormals.
    const juce::ScopedNoDenormals noDenormals;

    // Input and output share the buffer, so returning early passes the dry signal through. The
    // stage's filters and envelope stay frozen and resume from there when bypass ends.
    if (bypassed.load())
        return;

    saturation.process (buffer);
}

double DistortionAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool DistortionAudioProcessor::acceptsMidi() const { return false; }
bool DistortionAudioProcessor::producesMidi() const { return false; }
bool DistortionAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* DistortionAudioProcessor::createEditor()
{
    // The caller takes ownership of the editor.
    return new DistortionAudioProcessorEditor (*this);
}

bool DistortionAudioProcessor::hasEditor() const { return true; }
// One fixed program, since some hosts cope badly with zero.
int DistortionAudioProcessor::getNumPrograms() { return 1; }
int DistortionAudioProcessor::getCurrentProgram() { return 0; }
void DistortionAudioProcessor::setCurrentProgram (int) {}

const juce::String DistortionAudioProcessor::getProgramName (int index)
{
    return morvish::ExoAudioProcessor::getProgramName (index);
}

void DistortionAudioProcessor::changeProgramName (int, const juce::String&) {}

void DistortionAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    morvish::ExoAudioProcessor::getStateInformation (destData);
}

void DistortionAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    morvish::ExoAudioProcessor::setStateInformation (data, sizeInBytes);
}

bool DistortionAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Mono to mono and stereo to stereo pass; mono to stereo or a disabled output is refused.
    // Equal layouts of at most two channels are what in-place processing relies on.
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

bool DistortionAudioProcessor::silenceInProducesSilenceOut() const { return true; }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new DistortionAudioProcessor(); }
