/*
 * Opens the plug-in editor as a desktop window and checks that dragging its bottom-right corner
 * rescales it, that a double click there brings back the first size, and that GUISize.txt follows.
 * SetUp points the processor at a fresh temporary folder before it builds the editor, so a test
 * begins at 394 by 291 with no size file of its own. The tests push mouse events in through send,
 * then call settle before they read sizes or the file. The display lock is held from SetUp to
 * TearDown.
 */
#include <gtest/gtest.h>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "support/DisplayLock.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

namespace
{
/** The editor in a real window: mouse events go in through its peer the way the windowing system
    delivers them, so JUCE's own dispatch (handle first, then its mouse listeners) is exercised. */
class EditorWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        display.acquire();   // no other test's window covers this one or takes the focus
        folder = tarvo::test::TempFolder::makeUniqueFolder ("tarvo-win");
        ASSERT_TRUE (folder.isDirectory());
        processor.state.productFolder = folder;
        editor = std::make_unique<DistortionAudioProcessorEditor> (processor);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        settle();
        ASSERT_NE (editor->getPeer(), nullptr);
    }

    // The order counts: the editor goes while its processor and the folder still exist, and the
    // display is given up only once the window is gone.
    void TearDown() override
    {
        editor.reset();
        folder.deleteRecursively();
        display.release();
    }

    /** Mouse events are handled at once; what they posted to the message loop runs now. */
    static void settle() { ASSERT_TRUE (tarvo::test::flushMessages()); }

    void send (juce::Point<float> position, bool buttonDown)
    {
        // Events are 20 ms apart, so two presses with a release between them are 40 ms apart,
        // close enough for JUCE to count a double click.
        time += 20;
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                             buttonDown ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                                             juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    juce::Point<float> handleCentre() const
    {
        return { (float) editor->getWidth() - 10.0f, (float) editor->getHeight() - 10.0f };
    }

    tarvo::test::DisplayLock display;
    juce::File folder;
    DistortionAudioProcessor processor;
    std::unique_ptr<DistortionAudioProcessorEditor> editor;
    juce::int64 time = juce::Time::currentTimeMillis();
};

TEST_F (EditorWindow, DraggingTheHandleRescalesAndADoubleClickResets)
{
    EXPECT_EQ (editor->getWidth(), 394);
    EXPECT_EQ (editor->getHeight(), 291);

    const auto start = handleCentre();
    send (start, false);
    send (start, true);
    // 394 + 197 = 591 and 291 + 145 = 436, so the scale goes from 0.5 to 0.75.
    send (start.translated (197.0f, 145.0f), true);
    send (start.translated (197.0f, 145.0f), false);
    settle();
    EXPECT_EQ (editor->getWidth(), 591);
    EXPECT_EQ (editor->getHeight(), 436);
    EXPECT_DOUBLE_EQ (editor->scale, 0.75);
    EXPECT_EQ (processor.uiWidth.load(), 591);
    ASSERT_TRUE (folder.getChildFile ("GUISize.txt").existsAsFile());

    // The window follows the editor.
    EXPECT_EQ (editor->getPeer()->getBounds().getWidth(), 591);

    // Asked for again because the handle moved with the resize, from (384, 281) to (581, 426).
    const auto corner = handleCentre();
    for (int click = 0; click < 2; ++click)
    {
        send (corner, true);
        send (corner, false);
    }
    settle();
    EXPECT_EQ (editor->getWidth(), 394);
    EXPECT_EQ (editor->getHeight(), 291);
    EXPECT_DOUBLE_EQ (editor->scale, 0.5);
    auto xml = juce::XmlDocument::parse (folder.getChildFile ("GUISize.txt"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("width"), 394);
    EXPECT_EQ (xml->getIntAttribute ("height"), 291);
}

TEST_F (EditorWindow, ADoubleClickOnThePanelChangesNothing)
{
    const juce::Point<float> onPanel (100.0f, 100.0f);
    for (int click = 0; click < 2; ++click)
    {
        send (onPanel, true);
        send (onPanel, false);
    }
    settle();
    EXPECT_EQ (editor->getWidth(), 394);
    EXPECT_FALSE (folder.getChildFile ("GUISize.txt").exists());
}
}   // namespace
