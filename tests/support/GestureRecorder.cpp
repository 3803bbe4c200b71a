/*
 * Listens to one processor and appends each parameter change and gesture edge to a list guarded by
 * a lock. The query methods work on a copy of that list, so they can run while further events
 * arrive.
 */
#include "support/GestureRecorder.h"

namespace tarvo::test
{
// The processor is held by reference and must outlive the recorder, whose destructor unregisters
// from it.
GestureRecorder::GestureRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }

GestureRecorder::~GestureRecorder() { processor.removeListener (this); }

void GestureRecorder::add (Event event)
{
    // Host edits may come from any thread.
    const juce::ScopedLock sl (lock);
    events.push_back (event);
}

void GestureRecorder::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    add ({ Kind::perform, index, value });
}

void GestureRecorder::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    // Begin and end carry no value; the 0.0f only fills the field, and performedValues() skips
    // these events.
    add ({ Kind::begin, index, 0.0f });
}

void GestureRecorder::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    add ({ Kind::end, index, 0.0f });
}

std::vector<GestureRecorder::Event> GestureRecorder::getEvents() const
{
    const juce::ScopedLock sl (lock);
    // The copy is made while the lock is held, so callers iterate without blocking the notifying
    // thread.
    return events;
}

int GestureRecorder::count (Kind kind) const
{
    int n = 0;
    for (const auto& e : getEvents())
        n += e.kind == kind ? 1 : 0;
    return n;
}

std::vector<float> GestureRecorder::performedValues() const
{
    std::vector<float> values;
    for (const auto& e : getEvents())
        if (e.kind == Kind::perform)
            values.push_back (e.value);
    return values;
}

juce::String GestureRecorder::sequence() const
{
    juce::String s;
    for (const auto& e : getEvents())
        s << (e.kind == Kind::begin ? "B" : e.kind == Kind::perform ? "P" : "E");
    return s;
}

void GestureRecorder::clear()
{
    const juce::ScopedLock sl (lock);
    events.clear();
}

}   // namespace tarvo::test
