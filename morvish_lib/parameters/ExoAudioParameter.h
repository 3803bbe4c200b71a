#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace morvish
{
class PopupDisplayComponent;

/** The framework's host parameter: a normalised value with a real-unit range, texts, engine callbacks
    and bound GUI controls. It listens to its own controls and keeps them in step with the value.

    Threads: setValue() runs on the host's threads and on the message thread; everything that touches a
    control runs on the message thread. A change made there posts its refresh through the AsyncUpdater;
    a change on any other thread (the host's audio thread among them) only marks the refresh as due,
    because posting to JUCE's message queue allocates and makes a system call. ControlRefreshTimer runs
    the due refreshes on the message thread.

    The identifier is carried as a JUCE parameter ID only because the LV2 wrapper names its parameter URIs
    after it (without one, all of them collapse into the one URI "_"). The VST3 wrapper is built with
    legacy parameter IDs, so VST3 hosts still identify each parameter by its index. */
class ExoAudioParameter : public juce::AudioProcessorParameterWithID,
                          public juce::Slider::Listener,
                          public juce::Button::Listener,
                          public juce::ComboBox::Listener,
                          public juce::MouseListener,
                          public juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Message thread, at the start of each control refresh. */
        virtual void parameterChanged (ExoAudioParameter&) = 0;
        /** After a context-menu choice. */
        virtual void popupMenuResult (ExoAudioParameter&, int itemId) = 0;
    };

    using Callback = std::function<void (float)>;

    ExoAudioParameter (const juce::String& paramID, juce::String name, float defaultValue, float rangeStart,
                       float rangeEnd, float interval, float skew);
    ~ExoAudioParameter() override;

    // juce::AudioProcessorParameter
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    juce::String getText (float value, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

    void handleAsyncUpdate() override;

    /** Message thread: runs the refresh that a change on another thread left due, if there is one. */
    void refreshIfDue();
    /** True while a refresh is posted or due. */
    bool isRefreshPending() const noexcept { return isUpdatePending() || refreshDue.load(); }
    /** Message thread (or under its lock): drops any posted or due refresh, at teardown. */
    void cancelRefresh();

    // control callbacks (message thread)
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonStateChanged (juce::Button*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    // context menu, double-click reset and value bubble
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    virtual float getRangedValue() const;
    /** A normalised value in real units, clamped into the range. */
    float toRangedValue (float normalisedValue) const;
    void bind (juce::Slider* slider, bool updateControls);
    void bind (juce::Button* button, bool updateControls);
    virtual void bind (juce::ComboBox* box, bool updateControls);
    virtual void bindLinked (juce::ComboBox* box);
    void unBind();

    float normalise (float realValue) const;
    void setRange (float start, float end, float interval, float skew);
    const juce::NormalisableRange<float>& getRange() const noexcept { return range; }
    juce::String getDisplayText() const;

    /** Shows the context menu at target, modally; returns the chosen item id, 0 when dismissed. */
    int openPopupMenu (juce::Component* target);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Attached by PluginState::bindToFunction during processor construction only. */
    void addBoundFunction (Callback callback);

    // paramID and name are the JUCE base's.
    int midiControllerNumber = -1;
    bool showPopupDisplay = true;
    bool popupMenuEnabled = true;

    juce::Slider* getBoundSlider() const noexcept { return slider; }
    juce::Button* getBoundButton() const noexcept { return button; }
    juce::ComboBox* getBoundComboBox() const noexcept { return comboBox; }
    juce::ComboBox* getLinkedComboBox() const noexcept { return linkedComboBox; }
    PopupDisplayComponent* getPopupDisplay() const noexcept { return popupDisplay.get(); }
    bool isUpdatingControls() const noexcept { return updateControls.load(); }

protected:
    /** Combo-box item id of the current value: the ranged value rounded to the nearest integer. */
    int getValueId() const;
    /** True when the text starts with a number (after white space); parsed into number. */
    static bool parseLeadingNumber (const juce::String& text, float& number);

    juce::Slider* slider = nullptr;
    juce::Button* button = nullptr;
    juce::ComboBox* comboBox = nullptr;
    juce::ComboBox* linkedComboBox = nullptr;

private:
    void runBoundFunctions();
    void requestRefresh();
    void updatePopupDisplay (juce::Slider& reportingSlider);

    std::unique_ptr<PopupDisplayComponent> popupDisplay;
    std::atomic<bool> suppressControlEcho{ false };
    std::atomic<bool> refreshDue{ false };
    // Written by bind() on the message thread, read by setValue() on the host's threads.
    std::atomic<bool> updateControls{ true };
    // Message thread only: a drag end closes the host gesture that its drag start opened, and only that.
    bool sliderGestureOpen = false;
    float defaultValue = 0.0f;
    std::atomic<float> value{ 0.0f };
    juce::NormalisableRange<float> range;
    juce::Array<Listener*> listeners;
    std::vector<Callback> boundFunctions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExoAudioParameter)
};

}   // namespace morvish
