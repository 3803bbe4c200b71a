#include <gtest/gtest.h>

#include "support/DisplayLock.h"
#include "support/HostedPlugin.h"
#include "support/SignalChecks.h"
#include "support/WaitUntil.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// The built bundles under the stress a DAW's threads put on them, loaded through JUCE's own VST3 and LV2
// hosting: parameters fuzzed from two threads while audio runs, state loaded from a background thread, the
// editor opened and closed while processing and automating. Every loop is bounded by a count.

using tarvo::test::countBadSamples;
using tarvo::test::HostedPlugin;
using tarvo::test::PluginFormatKind;
using tarvo::test::StreamingSignal;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

class HostedConformance : public testing::TestWithParam<PluginFormatKind>
{
protected:
    void SetUp() override
    {
        if (HostedPlugin::getBundle (GetParam()) == juce::File())
            GTEST_SKIP() << "the plug-in is not part of this build";

        plugin = load();
        ASSERT_TRUE (plugin->prepare (juce::AudioChannelSet::stereo()));
    }

    void TearDown() override
    {
        stopAudio();
        plugin.reset();
        display.release();
    }

    std::unique_ptr<HostedPlugin> load() const
    {
        auto p = std::make_unique<HostedPlugin> (GetParam(), sampleRate, blockSize);
        EXPECT_TRUE (p->isLoaded()) << p->getError();
        return p;
    }

    /** An audio thread as a host runs it: the instance's callback lock around each block. */
    void startAudio()
    {
        audioRunning = true;
        audio = std::thread (
            [this]
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                StreamingSignal signal (sampleRate);
                juce::Random random (17);
                while (audioRunning.load() || blocks.load() < 4)
                {
                    const int n = 1 + random.nextInt (blockSize);
                    buffer.setSize (2, n, false, false, true);
                    signal.fill (buffer, n);
                    {
                        const juce::ScopedLock lock ((*plugin)->getCallbackLock());
                        (*plugin)->processBlock (buffer, midi);
                    }
                    badSamples += countBadSamples (buffer, n);
                    ++blocks;
                    std::this_thread::yield();
                }
            });
    }

    void stopAudio()
    {
        audioRunning = false;
        if (audio.joinable())
            audio.join();
    }

    /** Runs the message thread until every worker has finished. */
    static void pumpUntilDone (std::vector<std::thread>& workers, std::atomic<int>& running)
    {
        EXPECT_TRUE (tarvo::test::waitUntil ([&] { return running.load() == 0; }));
        for (auto& t : workers)
            t.join();
        EXPECT_TRUE (tarvo::test::flushMessages());
    }

    void fuzzParameters (juce::int64 seed, int rounds)
    {
        juce::Random random (seed);
        auto parameters = (*plugin)->getParameters();
        for (int r = 0; r < rounds; ++r)
            for (auto* parameter : parameters)
                parameter->setValue (r % 5 == 0 ? (float) (r / 5 % 2) : random.nextFloat());
    }

    /** What the plug-in saves now: after the JUCE host has handed every pending value to the plug-in. */
    static juce::MemoryBlock save (HostedPlugin& p)
    {
        // JUCE's VST3 host queues values set on other threads and flushes the queue when it saves, after
        // any value set since on the message thread: flush first, so that the last value set wins.
        juce::MemoryBlock flushed;
        p->getStateInformation (flushed);
        p.processSilence();

        juce::MemoryBlock state;
        p->getStateInformation (state);
        return state;
    }

    /** A fresh instance given this state saves the same state again; the VST3 host also shows the values
        (JUCE's LV2 host does not show values that a state load changed). */
    void expectFreshInstanceRestores (const juce::MemoryBlock& saved, float amount, float type)
    {
        auto fresh = load();
        ASSERT_TRUE (fresh->prepare (juce::AudioChannelSet::stereo()));
        (*fresh)->setStateInformation (saved.getData(), (int) saved.getSize());
        fresh->processSilence();
        EXPECT_EQ (save (*fresh), saved);
        if (GetParam() == PluginFormatKind::vst3)
        {
            EXPECT_NEAR (fresh->findParameter ("Amount")->getValue(), amount, 1e-6f);
            EXPECT_NEAR (fresh->findParameter ("Type")->getValue(), type, 1e-6f);
        }
    }

    /** Values set, given to the plug-in, saved, then restored into a fresh instance. */
    void expectStateCarriesValues (float amount, float type)
    {
        save (*plugin);
        plugin->findParameter ("Amount")->setValue (amount);
        plugin->findParameter ("Type")->setValue (type);
        plugin->findParameter ("Bypass")->setValue (0.0f);
        expectFreshInstanceRestores (save (*plugin), amount, type);
    }

    std::unique_ptr<juce::AudioProcessorEditor> openEditor()
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor ((*plugin)->createEditorIfNeeded());
        EXPECT_NE (editor, nullptr);
        if (editor != nullptr)
        {
            display.acquire();
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
        return editor;
    }

    /** JUCE's XEmbedComponent, which the VST3 and LV2 hosts embed the plug-in's window with, posts
        callAsync([this] ...) for the client's ConfigureNotify and so crashes when deleted with one pending.
        Hidden first, then deleted through the same queue, behind whatever it has posted. */
    static void closeEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor)
    {
        editor->setVisible (false);
        EXPECT_TRUE (tarvo::test::flushMessages());
        auto deleted = std::make_shared<bool> (false);
        juce::MessageManager::callAsync (
            [e = editor.release(), deleted]
            {
                delete e;
                *deleted = true;
            });
        EXPECT_TRUE (tarvo::test::waitUntil ([deleted] { return *deleted; }));
    }

    std::unique_ptr<HostedPlugin> plugin;
    tarvo::test::DisplayLock display;
    std::thread audio;
    std::atomic<bool> audioRunning{ false };
    std::atomic<int> blocks{ 0 }, badSamples{ 0 };
};

TEST_P (HostedConformance, EveryProgramHasAName)
{
    for (int i = 0; i < (*plugin)->getNumPrograms(); ++i)
        EXPECT_TRUE ((*plugin)->getProgramName (i).isNotEmpty()) << "program " << i;
}

TEST_P (HostedConformance, ParametersFuzzedFromTwoThreadsWhileAudioRuns)
{
    startAudio();
    std::atomic<int> running{ 2 };
    std::vector<std::thread> workers;
    for (juce::int64 seed : { 1, 2 })
        workers.emplace_back (
            [this, seed, &running]
            {
                fuzzParameters (seed, 150);
                --running;
            });
    pumpUntilDone (workers, running);
    stopAudio();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (badSamples.load(), 0);
    for (auto* parameter : (*plugin)->getParameters())
        EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << parameter->getName (64);
    expectStateCarriesValues (0.3f, 5.0f / 24.0f);
}

TEST_P (HostedConformance, StateSetFromABackgroundThreadWhileAudioRuns)
{
    plugin->findParameter ("Amount")->setValue (0.1f);
    plugin->findParameter ("Type")->setValue (2.0f / 24.0f);
    const auto first = save (*plugin);
    plugin->findParameter ("Amount")->setValue (0.8f);
    plugin->findParameter ("Type")->setValue (7.0f / 24.0f);
    const auto second = save (*plugin);
    ASSERT_NE (first, second);

    startAudio();
    std::atomic<int> running{ 1 };
    std::vector<std::thread> workers;
    workers.emplace_back (
        [&]
        {
            for (int i = 0; i < 30; ++i)
            {
                const auto& blob = i % 2 == 0 ? second : first;
                (*plugin)->setStateInformation (blob.getData(), (int) blob.getSize());
            }
            --running;
        });
    pumpUntilDone (workers, running);
    stopAudio();

    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_EQ (save (*plugin), first);
    expectFreshInstanceRestores (first, 0.1f, 2.0f / 24.0f);
}

TEST_P (HostedConformance, BypassOfTheProcessorPersistsInItsState)
{
    plugin->findParameter ("Amount")->setValue (1.0f);
    plugin->findParameter ("Bypass")->setValue (1.0f);
    const auto state = save (*plugin);

    auto fresh = load();
    ASSERT_TRUE (fresh->prepare (juce::AudioChannelSet::stereo()));
    (*fresh)->setStateInformation (state.getData(), (int) state.getSize());
    fresh->processSilence();
    EXPECT_EQ (save (*fresh), state);
    if (GetParam() == PluginFormatKind::vst3)
    {
        EXPECT_EQ (fresh->findParameter ("Bypass")->getValue(), 1.0f);
    }

    // Restored as bypassed: the dry signal comes out untouched although Amount is at full drive.
    juce::AudioBuffer<float> buffer (2, blockSize), dry (2, blockSize);
    StreamingSignal (sampleRate, 0.7f).fill (buffer);
    dry.makeCopyOf (buffer);
    fresh->process (buffer);
    EXPECT_EQ (tarvo::test::maxDifference (buffer, dry, blockSize), 0.0f);
}

TEST_P (HostedConformance, EditorOpenedAndClosedRepeatedly)
{
    ASSERT_TRUE ((*plugin)->hasEditor());
    for (int i = 0; i < 5; ++i)
    {
        auto editor = openEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (tarvo::test::waitUntil ([&] { return editor->getWidth() > 0 && editor->getHeight() > 0; }));
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        closeEditor (editor);
    }
    EXPECT_EQ ((*plugin)->getActiveEditor(), nullptr);
}

TEST_P (HostedConformance, EditorOpenedWhileProcessingAndWhileTheHostAutomates)
{
    startAudio();
    std::atomic<int> running{ 1 };
    std::vector<std::thread> workers;
    workers.emplace_back (
        [&]
        {
            fuzzParameters (3, 200);
            --running;
        });

    for (int i = 0; running.load() > 0 || i < 3; ++i)
    {
        auto editor = openEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (tarvo::test::flushMessages());   // the automation's refreshes reach the open editor
        closeEditor (editor);
    }
    pumpUntilDone (workers, running);

    // An editor that stays open while the host keeps automating.
    auto editor = openEditor();
    running = 1;
    workers.clear();
    workers.emplace_back (
        [&]
        {
            fuzzParameters (4, 200);
            --running;
        });
    pumpUntilDone (workers, running);
    closeEditor (editor);
    stopAudio();

    EXPECT_EQ (badSamples.load(), 0);
    expectStateCarriesValues (0.6f, 8.0f / 24.0f);
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostedConformance,
                          testing::Values (PluginFormatKind::vst3, PluginFormatKind::lv2), tarvo::test::formatTestName);

// VST3 forbids blocks above the prepared maximum (JUCE's VST3 wrapper copies into buffers of that size);
// LV2 hosts may send any length, so the bundle must take them all.
TEST (HostedLv2Conformance, ProcessesBlocksUpToTwiceThePreparedSizeAtEveryRate)
{
    if (HostedPlugin::getBundle (PluginFormatKind::lv2) == juce::File())
        GTEST_SKIP() << "the plug-in is not part of this build";

    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        HostedPlugin plugin (PluginFormatKind::lv2, rate, blockSize);
        ASSERT_TRUE (plugin.isLoaded()) << plugin.getError();
        ASSERT_TRUE (plugin.prepare (juce::AudioChannelSet::stereo()));
        plugin.findParameter ("Amount")->setValue (1.0f);
        plugin.findParameter ("Type")->setValue (4.0f / 24.0f);

        StreamingSignal signal (rate);
        juce::MidiBuffer midi;
        juce::Random random (8);
        juce::AudioBuffer<float> buffer (2, 2 * blockSize);
        int bad = 0;
        for (int b = 0; b < 40; ++b)
        {
            const int n = b < 4 ? std::array<int, 4>{ 1, blockSize, blockSize + 1, 2 * blockSize }[(size_t) b]
                                : 1 + random.nextInt (2 * blockSize);
            buffer.setSize (2, n, false, false, true);
            signal.fill (buffer, n);
            plugin->processBlock (buffer, midi);
            bad += countBadSamples (buffer, n);
        }
        EXPECT_EQ (bad, 0);
    }
}

}   // namespace
