#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace tarvo::test
{
/** What a host sees of a processor's parameters: begin-edit, perform-edit and end-edit, in order. */
class GestureRecorder : public juce::AudioProcessorListener
{
public:
    enum class Kind
    {
        begin,
        perform,
        end
    };

    struct Event
    {
        Kind kind;
        int index;
        float value;
    };

    explicit GestureRecorder (juce::AudioProcessor& processor);
    ~GestureRecorder() override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    std::vector<Event> getEvents() const;
    int count (Kind kind) const;
    std::vector<float> performedValues() const;
    /** The kinds in order, e.g. "BPPE" for begin, perform, perform, end. */
    juce::String sequence() const;
    void clear();

private:
    void add (Event event);

    juce::AudioProcessor& processor;
    juce::CriticalSection lock;
    std::vector<Event> events;
};

}   // namespace tarvo::test
