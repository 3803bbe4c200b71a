/*
 * Holds one normalised value and carries its changes between the host, the bound functions and the
 * bound controls. setValue() stores the value, runs the bound functions on the calling thread and
 * requests a refresh, which is posted from the message thread or flagged for refreshIfDue() from
 * any other. handleAsyncUpdate() then tells the listeners and moves the controls. User input takes
 * the opposite way: a control callback normalises the control's value, calls setValue() and
 * notifies the host. suppressControlEcho separates the two directions, and unBind() undoes what
 * the bind methods registered.
 */
#include "parameters/ExoAudioParameter.h"

#include "parameters/PopupDisplayComponent.h"

namespace morvish
{
namespace
{
// Menu ids start at 1 because JUCE returns 0 when a menu is dismissed.
constexpr int menuItemLearn = 1;
constexpr int menuItemUnlearn = 2;
constexpr int bubbleDistance = 10;

// MessageManager::isThisTheMessageThread() takes a mutex; these reads take none, so the audio thread can
// ask too. A thread holding the message-thread lock may post like the message thread itself.
bool isMessageThread() noexcept
{
    // With no message manager the answer is false, so the refresh is flagged for the timer and not
    // posted.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->currentThreadHasLockedMessageManager();
}
}   // namespace

ExoAudioParameter::ExoAudioParameter (const juce::String& id, juce::String displayName, float defaultRealValue,
                                      float rangeStart, float rangeEnd, float interval, float skew)
    : juce::AudioProcessorParameterWithID (juce::ParameterID (id), displayName)
{
    // The range must be set first, because normalise() uses it. With a linear range of 0 to 10, a
    // default of 2.5 is kept as 0.25.
    setRange (rangeStart, rangeEnd, interval, skew);
    defaultValue = normalise (defaultRealValue);
    value.store (defaultValue);
    boundFunctions.reserve (32);
}

// An update still posted must not arrive at a destroyed object.
ExoAudioParameter::~ExoAudioParameter() { cancelPendingUpdate(); }

float ExoAudioParameter::getValue() const { return value.load (std::memory_order_relaxed); }

void ExoAudioParameter::setValue (float newValue)
{
    // Leaves before the guard is raised: an unchanged value requests no refresh, so nothing would
    // follow to lower it again.
    if (newValue == getValue())
        return;

    // The echo guard goes up before the value changes, so that a control callback caused by the
    // coming refresh is not reported back to the host.
    suppressControlEcho.store (true);
    value.store (newValue);
    runBoundFunctions();

    if (updateControls.load())
        requestRefresh();
}

void ExoAudioParameter::requestRefresh()
{
    // Posting a message can lock or allocate, which the audio thread must avoid, so other threads
    // only set a flag.
    if (isMessageThread())
        triggerAsyncUpdate();
    else
        refreshDue.store (true);
}

void ExoAudioParameter::refreshIfDue()
{
    // Reading and clearing are one atomic step, so a change that arrives during the refresh sets
    // the flag again and is picked up on the next tick.
    if (refreshDue.exchange (false))
    {
        // The direct call below does the work of an update already posted, so that one is dropped.
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
}

void ExoAudioParameter::cancelRefresh()
{
    refreshDue.store (false);
    cancelPendingUpdate();
}

void ExoAudioParameter::runBoundFunctions()
{
    // Called in place rather than through a copy: copying a std::function may allocate, and this runs
    // on the audio thread. The list is complete before any other thread calls setValue().
    const auto ranged = getRangedValue();
    // The value was read once above, so all functions see the same number even if another thread
    // stores a new one meanwhile.
    for (auto& function : boundFunctions)
        function (ranged);
}

float ExoAudioParameter::getDefaultValue() const { return defaultValue; }

juce::String ExoAudioParameter::getName (int) const { return name; }

juce::String ExoAudioParameter::getLabel() const { return {}; }

juce::String ExoAudioParameter::getText (float normalisedValue, int) const
{
    return juce::String (toRangedValue (normalisedValue), 2);
}

bool ExoAudioParameter::parseLeadingNumber (const juce::String& text, float& number)
{
    // A sign or point counts only when a digit or point follows: "12.5 Hz" gives 12.5 and "-.5"
    // gives -0.5, while "Hz 12" and "-x" are refused with number set to 0.
    auto trimmed = text.trimStart();
    auto first = trimmed[0];
    auto second = trimmed[1];
    const bool startsWithNumber =
        juce::CharacterFunctions::isDigit (first) || ((first == '-' || first == '+' || first == '.') &&
                                                      (juce::CharacterFunctions::isDigit (second) || second == '.'));
    number = startsWithNumber ? trimmed.getFloatValue() : 0.0f;
    return startsWithNumber;
}

float ExoAudioParameter::getValueForText (const juce::String& text) const
{
    float number = 0.0f;
    // Text without a number gives normalised 0, the start of the range, which differs from typing
    // 0: in a linear range of -10 to 10, "abc" means -10 but "0" gives 0.5.
    if (! parseLeadingNumber (text, number))
        return 0.0f;

    return normalise (number);
}

float ExoAudioParameter::getRangedValue() const { return toRangedValue (getValue()); }

float ExoAudioParameter::toRangedValue (float normalisedValue) const
{
    // The clamp keeps the result inside the range: 1.2 is treated as 1 and gives the range's end.
    return range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue));
}

// Applies the skew but does not snap to the interval.
float ExoAudioParameter::normalise (float realValue) const { return range.convertTo0to1 (realValue); }

void ExoAudioParameter::setRange (float start, float end, float interval, float skew)
{
    // The stored value stays normalised, so its real value moves with the range: 0.5 means 5 in a
    // linear range of 0 to 10 and 10 after a change to 0 to 20. That is why a bound slider is set
    // again and the bound functions run once more.
    range = juce::NormalisableRange<float> (start, end, interval, skew, false);

    if (slider != nullptr)
    {
        slider->setRange (start, end, interval);
        slider->setValue (getRangedValue(), juce::dontSendNotification);
        runBoundFunctions();
    }
}

juce::String ExoAudioParameter::getDisplayText() const
{
    auto text = comboBox != nullptr ? comboBox->getText() : getText (getValue(), 2);
    return getName (0) + ": " + text;
}

// Combo boxes take this as their selected id, so the range of such a parameter counts in item ids:
// a real value of 2 selects the item with id 2.
int ExoAudioParameter::getValueId() const { return juce::roundToInt (getRangedValue()); }

void ExoAudioParameter::addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }

void ExoAudioParameter::removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

void ExoAudioParameter::addBoundFunction (Callback callback) { boundFunctions.push_back (std::move (callback)); }

//==============================================================================
// Binding

void ExoAudioParameter::bind (juce::Slider* s, bool shouldUpdateControls)
{
    updateControls = shouldUpdateControls;
    slider = s;
    // The listener can go on first here, unlike in the other overloads, because the slider is
    // moved below without notification.
    slider->addListener (this);
    slider->setName (name);
    slider->setComponentID (name);

    if (updateControls.load())
    {
        // Brings in the context menu, the double-click reset and the value bubble; false leaves
        // out the slider's child components.
        slider->addMouseListener (this, false);
        // The range must precede the value, or the slider would fit the value to its old limits.
        slider->setRange (range.start, range.end, range.interval);
        slider->setSkewFactor (range.skew, false);
        slider->setValue (getRangedValue(), juce::dontSendNotification);
    }
}

void ExoAudioParameter::bind (juce::Button* b, bool shouldUpdateControls)
{
    updateControls = shouldUpdateControls;
    button = b;
    button->setName (name);

    if (updateControls.load())
    {
        button->addMouseListener (this, false);
        button->setToggleState (getValue() != 0.0f, juce::sendNotification);
    }

    // Only now, so that moving the button to the current value is not reported as a user click.
    button->addListener (this);
}

void ExoAudioParameter::bind (juce::ComboBox* box, bool shouldUpdateControls)
{
    updateControls = shouldUpdateControls;
    comboBox = box;
    comboBox->setName (name);

    if (updateControls.load())
    {
        comboBox->addMouseListener (this, false);
        // Synchronous: JUCE's combo box sends sendNotification later, when the parameter already
        // listens, and the move would reach the host as a user choice.
        comboBox->setSelectedId (getValueId(), juce::sendNotificationSync);
    }

    comboBox->addListener (this);
}

// A second box for the same value, kept beside whichever control is bound. handleAsyncUpdate()
// moves it after that control, and its choices return through comboBoxChanged() like the main
// box's.
void ExoAudioParameter::bindLinked (juce::ComboBox* box)
{
    linkedComboBox = box;
    linkedComboBox->setName (name);
    linkedComboBox->addMouseListener (this, false);
    linkedComboBox->setSelectedId (getValueId(), juce::sendNotificationSync);
    linkedComboBox->addListener (this);
}

void ExoAudioParameter::unBind()
{
    // Each control is released before its pointer is cleared, and later refreshes then skip it. A
    // repeated call finds nothing left to release.
    if (slider != nullptr)
    {
        slider->removeListener (this);
        slider->removeMouseListener (this);
        slider = nullptr;
    }

    // A window closed in the middle of a drag must not leave the host's gesture open.
    if (sliderGestureOpen)
    {
        sliderGestureOpen = false;
        endChangeGesture();
    }

    if (button != nullptr)
    {
        button->removeListener (this);
        button->removeMouseListener (this);
        button = nullptr;
    }

    if (comboBox != nullptr)
    {
        comboBox->removeListener (this);
        comboBox->removeMouseListener (this);
        comboBox = nullptr;
    }

    if (linkedComboBox != nullptr)
    {
        linkedComboBox->removeListener (this);
        linkedComboBox->removeMouseListener (this);
        linkedComboBox = nullptr;
    }
}

void ExoAudioParameter::handleAsyncUpdate()
{
    suppressControlEcho.store (true);

    // Counting down lets a listener remove itself from within the callback without another being
    // skipped.
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->parameterChanged (*this);

    if (slider != nullptr)
        slider->setValue (getRangedValue(), juce::dontSendNotification);
    else if (button != nullptr)
        button->setToggleState (getRangedValue() != 0.0f, juce::sendNotification);
    else if (comboBox != nullptr)
        comboBox->setSelectedId (getValueId(), juce::dontSendNotification);

    // Synchronous, so that the box's notification arrives while the echo guard is up.
    if (linkedComboBox != nullptr)
        linkedComboBox->setSelectedId (getValueId(), juce::sendNotificationSync);

    // Needed here because the silent setters above cause no callback that would lower the guard.
    suppressControlEcho.store (false);
}

void ExoAudioParameter::sliderDragStarted (juce::Slider*)
{
    // The flag records that the host was really told of a start, so the drag end or unBind()
    // closes the gesture exactly once. A drag begun while the guard is up opens none.
    if (! suppressControlEcho.load() && ! sliderGestureOpen)
    {
        sliderGestureOpen = true;
        beginChangeGesture();
    }
}

// Paired with the drag start rather than gated by the echo guard: a host change arriving between the
// two would otherwise drop one of them and leave the host with an unbalanced gesture.
void ExoAudioParameter::sliderDragEnded (juce::Slider*)
{
    if (sliderGestureOpen)
    {
        sliderGestureOpen = false;
        endChangeGesture();
    }
}

void ExoAudioParameter::sliderValueChanged (juce::Slider* s)
{
    if (! suppressControlEcho.load())
    {
        // The bound functions get the new value in setValue() before the host hears of it. The
        // message call only notifies; it does not set the value again.
        const auto n = normalise ((float) s->getValue());
        setValue (n);
        sendValueChangedMessageToListeners (n);
        updatePopupDisplay (*s);
    }

    // Posted even when updateControls is off, so the listeners still hear of slider moves. If
    // setValue() has already posted an update, JUCE merges the two.
    triggerAsyncUpdate();
    // setValue() raised the guard for this very change. Left up until the refresh, it would
    // swallow the next step of a quick drag.
    suppressControlEcho.store (false);
}

void ExoAudioParameter::buttonStateChanged (juce::Button*) {}

void ExoAudioParameter::buttonClicked (juce::Button* b)
{
    if (! suppressControlEcho.load())
    {
        const auto n = normalise (b->getToggleState() ? 1.0f : 0.0f);
        setValue (n);
        sendValueChangedMessageToListeners (n);
    }

    // Lowered for the same reason as in sliderValueChanged(): a second click may come before the
    // refresh does.
    suppressControlEcho.store (false);
}

void ExoAudioParameter::comboBoxChanged (juce::ComboBox* box)
{
    if (! suppressControlEcho.load())
    {
        // A choice from the box is a complete gesture in itself, so begin and end enclose the
        // single change. In a linear range of 1 to 5, id 3 is sent as 0.5.
        beginChangeGesture();
        const auto n = normalise ((float) box->getSelectedId());
        setValue (n);
        sendValueChangedMessageToListeners (n);
        endChangeGesture();
    }

    suppressControlEcho.store (false);
}

//==============================================================================
// Context menu, double-click reset and value bubble

void ExoAudioParameter::updatePopupDisplay (juce::Slider& reportingSlider)
{
    // A bubble left over from a slider that was unbound (and perhaps deleted) is not touched.
    if (popupDisplay == nullptr || popupDisplay->getSlider() != &reportingSlider)
        return;

    popupDisplay->setText (getDisplayText());
    popupDisplay->setPosition (&reportingSlider, bubbleDistance);
    popupDisplay->repaint();
}

int ExoAudioParameter::openPopupMenu (juce::Component* target)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&target->getLookAndFeel());
    menu.addSectionHeader ("Options");
    menu.addItem (menuItemLearn, "Midi Learn", true, false);
    menu.addItem (menuItemUnlearn, "Midi Unlearn", midiControllerNumber != -1, false);
    // Blocks until the user chooses or dismisses the menu, while other messages are still being
    // handled.
    return menu.showAt (target);
}

void ExoAudioParameter::mouseDown (const juce::MouseEvent& e)
{
    // A menu click ends in this branch even when the menu is disabled, so it can never count as a
    // double click below.
    if (e.mods.isPopupMenu())
    {
        if (! popupMenuEnabled)
            return;

        // The menu opens at the component that was clicked, which may be the linked box and not
        // the main control.
        const auto id = openPopupMenu (e.eventComponent);

        if (id > 0)
            for (int i = listeners.size(); --i >= 0;)
                listeners.getUnchecked (i)->popupMenuResult (*this, id);

        if (slider != nullptr)
            popupDisplay.reset();

        return;
    }

    // The reset is sent with a notification, so it passes through sliderValueChanged() and reaches
    // the host like a user's move.
    if (e.getNumberOfClicks() == 2 && slider != nullptr)
        slider->setValue (range.convertFrom0to1 (defaultValue), juce::sendNotificationAsync);
}

void ExoAudioParameter::mouseEnter (const juce::MouseEvent& e)
{
    // Only the slider itself raises a bubble; buttons and combo boxes share this mouse listener
    // but get none.
    if (! showPopupDisplay || slider == nullptr || e.eventComponent != slider)
        return;

    if (! slider->isEnabled())
        return;

    popupDisplay = std::make_unique<PopupDisplayComponent> (*slider);

    auto* top = slider->getTopLevelComponent();
    // Placed in the window's first child and not in the slider, whose bounds would clip it. It is
    // added hidden and shown only once its text and position are set.
    if (top != nullptr && top->getNumChildComponents() > 0)
        top->getChildComponent (0)->addChildComponent (popupDisplay.get());

    popupDisplay->setText (getDisplayText());
    popupDisplay->setPosition (slider, bubbleDistance);
    popupDisplay->repaint();
    popupDisplay->setVisible (true);
}

void ExoAudioParameter::mouseExit (const juce::MouseEvent&)
{
    if (slider != nullptr)
        popupDisplay.reset();
}

}   // namespace morvish
