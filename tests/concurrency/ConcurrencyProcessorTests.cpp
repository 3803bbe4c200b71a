#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "state/ExoAudioProcessor.h"
#include "support/DisplayLock.h"
#include "support/SignalChecks.h"
#include "support/WaitUntil.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// The processor created directly and driven from the threads a host uses at once: its audio thread, an
// automation thread, a state thread and the message thread with the editor open. Run under ThreadSanitizer
// (scripts/ci/sanitizers.sh) these tests find the data races; in a normal build they find crashes, deadlocks
// and broken output. Loops are bounded by counts, never by time.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int preparedBlockSize = 256;

/** What JUCE's plug-in wrappers do around each block: the callback lock, and silence while suspended. */
void processLikeWrapper (DistortionAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock lock (processor.getCallbackLock());
    if (processor.isSuspended())
        buffer.clear();
    else
        processor.processBlock (buffer, midi);
}

/** Worker threads that run a fixed amount of work each; the message thread pumps events until all are done. */
class Workers
{
public:
    ~Workers() { join(); }

    void start (std::function<void()> work)
    {
        ++running;
        threads.emplace_back (
            [this, work = std::move (work)]
            {
                work();
                --running;
            });
    }

    bool isRunning() const { return running.load() > 0; }

    void join()
    {
        for (auto& t : threads)
            if (t.joinable())
                t.join();
        threads.clear();
    }

private:
    std::vector<std::thread> threads;
    std::atomic<int> running{ 0 };
};

class ProcessorConcurrency : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<DistortionAudioProcessor>();
        processor->setPlayConfigDetails (2, 2, sampleRate, preparedBlockSize);
        processor->prepareToPlay (sampleRate, preparedBlockSize);
    }

    void TearDown() override
    {
        editor.reset();
        display.release();
        processor.reset();
    }

    /** Audio thread: blocks of varying size up to the prepared size; counts bad output samples. */
    void startAudio (Workers& workers, int numBlocks)
    {
        workers.start (
            [this, numBlocks]
            {
                juce::AudioBuffer<float> buffer (2, preparedBlockSize);
                juce::MidiBuffer midi;
                tarvo::test::StreamingSignal signal (sampleRate);
                juce::Random random (7);
                for (int b = 0; b < numBlocks; ++b)
                {
                    const int n = 1 + random.nextInt (preparedBlockSize);
                    buffer.setSize (2, n, false, false, true);
                    signal.fill (buffer, n);
                    processLikeWrapper (*processor, buffer, midi);
                    badSamples += tarvo::test::countBadSamples (buffer, n);
                    ++blocksProcessed;
                }
            });
    }

    /** Host automation: every parameter, random normalised values, with and without a change gesture. */
    void startAutomation (Workers& workers, int rounds, juce::int64 seed)
    {
        workers.start (
            [this, rounds, seed]
            {
                juce::Random random (seed);
                const auto& parameters = processor->getParameters();
                for (int r = 0; r < rounds; ++r)
                {
                    for (auto* parameter : parameters)
                    {
                        const auto v = r % 7 == 0 ? (float) (r / 7 % 2) : random.nextFloat();
                        if (r % 2 == 0)
                        {
                            parameter->setValue (v);
                        }
                        else
                        {
                            parameter->beginChangeGesture();
                            parameter->setValueNotifyingHost (v);
                            parameter->endChangeGesture();
                        }
                    }
                }
            });
    }

    /** Host state thread: saves, reloads what it saved, loads an older blob and a truncated one. */
    void startStateCalls (Workers& workers, int rounds)
    {
        juce::MemoryBlock initial;
        processor->getStateInformation (initial);
        workers.start (
            [this, rounds, initial]
            {
                for (int r = 0; r < rounds; ++r)
                {
                    juce::MemoryBlock saved;
                    processor->getStateInformation (saved);
                    processor->setStateInformation (saved.getData(), (int) saved.getSize());
                    processor->setStateInformation (initial.getData(), (int) initial.getSize());
                    processor->setStateInformation (saved.getData(), (int) saved.getSize() / 2);
                }
            });
    }

    void openEditor()
    {
        editor.reset (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        {
            display.acquire();
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
    }

    /** What a user does with the open editor: moves each control, and the editor repaints. Returns how many
        controls it moved. */
    int touchEditorControls (juce::Random& random)
    {
        int touched = 0;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (&c))
            {
                slider->setValue (slider->proportionOfLengthToValue (random.nextDouble()), juce::sendNotificationSync);
                ++touched;
            }
            else if (auto* box = dynamic_cast<juce::ComboBox*> (&c); box != nullptr && box->getNumItems() > 0)
            {
                box->setSelectedItemIndex (random.nextInt (box->getNumItems()), juce::sendNotificationSync);
                ++touched;
            }
            else if (auto* button = dynamic_cast<juce::Button*> (&c);
                     button != nullptr && button->getClickingTogglesState())
            {
                button->setToggleState (! button->getToggleState(), juce::sendNotificationSync);
                ++touched;
            }

            for (auto* child : c.getChildren())
                visit (*child);
        };
        visit (*editor);
        editor->repaint();
        return touched;
    }

    /** Runs the message thread until the workers finish, with the editor open and in use. */
    void pumpMessagesWithEditor (Workers& workers)
    {
        juce::Random random (3);
        int touched = 0;
        for (int i = 0; workers.isRunning(); ++i)
        {
            // What the workers posted so far (parameter refreshes) runs against the open editor.
            EXPECT_TRUE (tarvo::test::flushMessages());
            touched += touchEditorControls (random);
            if (i % 8 == 0)
                juce::ignoreUnused (editor->createComponentSnapshot (editor->getLocalBounds()));
        }
        workers.join();
        EXPECT_TRUE (tarvo::test::flushMessages());
        EXPECT_GT (touched, 0) << "the editor offers no control to move";
    }

    /** After the storm the processor must still take a state and give it back unchanged. */
    void expectStateStillRoundTrips()
    {
        const auto& parameters = processor->getParameters();
        std::vector<float> wanted;
        for (int i = 0; i < parameters.size(); ++i)
        {
            wanted.push_back (i == 1 ? 0.0f : 0.25f * (float) (i + 1) / (float) parameters.size());
            parameters[i]->setValue (wanted.back());
        }

        juce::MemoryBlock blob;
        processor->getStateInformation (blob);
        for (auto* parameter : parameters)
            parameter->setValue (1.0f);
        processor->setStateInformation (blob.getData(), (int) blob.getSize());

        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_FLOAT_EQ (parameters[i]->getValue(), wanted[(size_t) i]) << parameters[i]->getName (64);
        EXPECT_FALSE (processor->isSuspended());
    }

    std::unique_ptr<DistortionAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    tarvo::test::DisplayLock display;
    std::atomic<int> badSamples{ 0 };
    std::atomic<int> blocksProcessed{ 0 };
};

TEST_F (ProcessorConcurrency, AudioAutomationStateAndOpenEditorAtOnce)
{
    openEditor();
    Workers workers;
    startAudio (workers, 300);
    startAutomation (workers, 200, 11);
    startStateCalls (workers, 40);
    pumpMessagesWithEditor (workers);

    EXPECT_EQ (blocksProcessed.load(), 300);
    EXPECT_EQ (badSamples.load(), 0);
    expectStateStillRoundTrips();
}

TEST_F (ProcessorConcurrency, ParameterFuzzFromTwoThreadsWhileAudioRuns)
{
    openEditor();
    Workers workers;
    startAudio (workers, 300);
    startAutomation (workers, 300, 21);
    startAutomation (workers, 300, 22);
    pumpMessagesWithEditor (workers);

    EXPECT_EQ (badSamples.load(), 0);
    expectStateStillRoundTrips();
}

TEST_F (ProcessorConcurrency, EditorOpenedAndClosedWhileAudioAndAutomationRun)
{
    Workers workers;
    startAudio (workers, 300);
    startAutomation (workers, 300, 31);
    juce::Random random (5);
    for (int i = 0; workers.isRunning() || i < 4; ++i)
    {
        openEditor();
        EXPECT_TRUE (tarvo::test::flushMessages());   // refreshes run against the open editor
        touchEditorControls (random);
        editor.reset();
        EXPECT_TRUE (tarvo::test::flushMessages());   // and against none
    }
    workers.join();

    EXPECT_EQ (processor->getActiveEditor(), nullptr);
    EXPECT_EQ (badSamples.load(), 0);
    expectStateStillRoundTrips();
}

/** The fields a save reads of the document's names and sequencer, joined: one document's text. */
juce::String namesIn (const juce::MemoryBlock& blob)
{
    const auto xml = morvish::ExoAudioProcessor::parseStateBlob (blob.getData(), (int) blob.getSize());
    if (xml == nullptr)
        return "no document";
    const auto* seq = xml->getChildByName ("SeqPreset");
    return xml->getStringAttribute ("preset") + "|" + xml->getStringAttribute ("bank") + "|" +
           (seq != nullptr ? seq->getStringAttribute ("Name") + "|" + seq->getStringAttribute ("Seq") : "no sequencer");
}

TEST_F (ProcessorConcurrency, SavesAndLoadsOnTwoThreadsWhileAudioRunsSeeWholeDocuments)
{
    // Two documents whose names and sequencer differ in every field (and in length, so that every load
    // frees and allocates): each save must hold all of one of them.
    std::vector<juce::MemoryBlock> documents;
    std::vector<juce::String> expected;
    for (const auto* tag : { "A", "Bee" })
    {
        auto& state = processor->state;
        state.presetName =
            juce::String ("Preset ") + juce::String (tag).paddedRight ('x', (int) documents.size() * 40 + 3);
        state.bankName = juce::String ("Bank ") + tag;
        state.sequencer.name = juce::String ("Pattern ") + tag;
        state.sequencer.steps.clear();
        for (int i = 0; i < 8 + (int) documents.size() * 24; ++i)
            state.sequencer.addStep (i, (int) documents.size(), 0.25f, i % 2 == 0);
        documents.emplace_back();
        processor->getStateInformation (documents.back());
        expected.push_back (namesIn (documents.back()));
    }
    ASSERT_NE (expected[0], expected[1]);
    processor->setStateInformation (documents[0].getData(), (int) documents[0].getSize());

    std::atomic<int> inconsistent{ 0 }, saves{ 0 };
    Workers workers;
    startAudio (workers, 300);
    workers.start (
        [&]
        {
            for (int r = 0; r < 400; ++r)
            {
                const auto& document = documents[(size_t) (r % 2)];
                processor->setStateInformation (document.getData(), (int) document.getSize());
            }
        });
    workers.start (
        [&]
        {
            for (int r = 0; r < 400; ++r)
            {
                juce::MemoryBlock saved;
                processor->getStateInformation (saved);
                const auto names = namesIn (saved);
                if (names != expected[0] && names != expected[1])
                    ++inconsistent;
                ++saves;
            }
        });
    while (workers.isRunning())
        EXPECT_TRUE (tarvo::test::flushMessages());
    workers.join();

    EXPECT_EQ (saves.load(), 400);
    EXPECT_EQ (inconsistent.load(), 0);
    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_EQ (blocksProcessed.load(), 300);
    expectStateStillRoundTrips();
}

TEST_F (ProcessorConcurrency, StateLoadsDuringPrepareAndRelease)
{
    // Hosts re-prepare on their message thread while their state thread restores a project.
    Workers workers;
    startAudio (workers, 200);
    startStateCalls (workers, 40);
    for (int i = 0; workers.isRunning(); ++i)
    {
        {
            // As JUCE's own players do: never prepare inside a running block.
            const juce::ScopedLock lock (processor->getCallbackLock());
            processor->releaseResources();
            processor->prepareToPlay (i % 2 == 0 ? 44100.0 : sampleRate, preparedBlockSize);
        }
        EXPECT_TRUE (tarvo::test::flushMessages());
    }
    workers.join();

    EXPECT_EQ (badSamples.load(), 0);
    expectStateStillRoundTrips();
}

}   // namespace
