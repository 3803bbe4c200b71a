/*
 * Checks how the editor chooses its opening size, keeps ratio and limits under corner drags, and
 * stores the result. A size remembered in the processor comes first, then the one in GUISize.txt;
 * when the source used is absent or damaged, the editor opens at half of the 788 x 582 base.
 * Releasing a drag or double-clicking the handle updates both the processor and the file. The
 * tests therefore prepare the file or the processor before they open an editor, then compare its
 * bounds, its scale and the transform of its content.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MainUI.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "support/FolderHazard.h"
#include "support/TempFolder.h"
#include "support/Watchdog.h"

#include <cmath>
#include <optional>

namespace
{
using Editor = DistortionAudioProcessorEditor;

// A count of 0 clicks marks the event as a drag through the last constructor argument, 1 is a
// press and 2 a double-click. Positions are relative to the target, which is also given as the
// component the event came from.
juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::Point<float> downPosition,
                             int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f,
                             0.0f, 0.0f, 0.0f, &target, &target, now, downPosition, now, clicks, clicks == 0);
}

/** Every editor of a test reads and writes "GUISize.txt" in its own temporary folder. */
class EditorSize : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = tarvo::test::TempFolder::makeUniqueFolder ("tarvo-gui");
        ASSERT_TRUE (folder.isDirectory());
        // Must be set before an editor is made, because opening one already looks for the size
        // file.
        processor.state.productFolder = folder;
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File sizeFile() const { return folder.getChildFile ("GUISize.txt"); }

    // The editors of a test share one processor, so a size stored by one editor is remembered by
    // the next.
    std::unique_ptr<Editor> openEditor()
    {
        auto editor = std::make_unique<Editor> (processor);
        // A parent gives the constrainer its limits without asking the screen.
        host.setSize (2000, 2000);
        host.addAndMakeVisible (editor.get());
        // The parent does not own the editor. The caller's pointer deletes it, and a deleted
        // component leaves its parent by itself.
        return editor;
    }

    /** Drags the corner handle by (dx, dy) and releases it. */
    static void dragCorner (Editor& editor, float dx, float dy)
    {
        // The mouse handlers are public in Component, so going through the base makes them
        // callable whatever access the handle's own class gives them.
        auto& handle = static_cast<juce::Component&> (*editor.resizer);
        const juce::Point<float> start (10.0f, 10.0f);
        handle.mouseDown (mouseEvent (handle, start, start, 1));
        // The whole distance goes in one event, because a drag is measured from the press point
        // and not from the previous event.
        handle.mouseDrag (mouseEvent (handle, start.translated (dx, dy), start, 0));
        // The release ends the resize, and this is the moment when the size is stored.
        handle.mouseUp (mouseEvent (handle, start.translated (dx, dy), start, 0));
    }

    static void expectScaled (const Editor& editor, int width, int height, double scale)
    {
        EXPECT_EQ (editor.getWidth(), width);
        EXPECT_EQ (editor.getHeight(), height);
        EXPECT_DOUBLE_EQ (editor.scale, scale);
        // The transform holds floats, so the scale is narrowed before the two are compared.
        EXPECT_TRUE (editor.content->getTransform() == juce::AffineTransform::scale ((float) scale));
    }

    juce::File folder;
    DistortionAudioProcessor processor;
    juce::Component host;
};

struct SizeFileCase
{
    const char* name;
    // An empty string is a different case: the file exists but has no bytes.
    std::optional<const char*> fileText;   // no file at all when empty
    int width;
    int height;
};

// Found by GoogleTest through the argument's namespace, so a failing case prints its name instead
// of raw bytes.
void PrintTo (const SizeFileCase& c, std::ostream* os) { *os << c.name; }

// Divides in single precision and then widens. For 591 / 788 = 0.75 this makes no difference, but
// 500 / 788 has other digits in double precision and would fail EXPECT_DOUBLE_EQ.
double ratioOf (int width) { return (double) ((float) width / 788.0f); }

// A missing attribute takes the base dimension, and text after the leading digits is ignored, so
// "443.9" gives 443. Zero, negative or unreadable numbers give the half size, as does a width
// above 6304, which is eight times 788. The drag maximum does not apply on opening, so 1000 x 739
// is accepted.
const SizeFileCase sizeFileCases[] = {
    { "no file", std::nullopt, 394, 291 },
    { "three quarters", "<GUISize width=\"591\" height=\"436\"/>", 591, 436 },
    { "width only", "<GUISize width=\"500\"/>", 500, 582 },
    { "height only", "<GUISize height=\"300\"/>", 788, 300 },
    { "above the maximum but on a screen", "<GUISize width=\"1000\" height=\"739\"/>", 1000, 739 },
    { "any root name", "<Other width=\"300\" height=\"222\"/>", 300, 222 },
    { "attributes are case-sensitive", "<GUISize Width=\"300\" HEIGHT=\"222\"/>", 788, 582 },
    { "leading integer", "<GUISize width=\" 600px\" height=\"443.9\"/>", 600, 443 },
    { "not XML", "width=591 height=436", 394, 291 },
    { "empty file", "", 394, 291 },
    { "zero width", "<GUISize width=\"0\" height=\"436\"/>", 394, 291 },
    { "negative height", "<GUISize width=\"591\" height=\"-436\"/>", 394, 291 },
    { "no number", "<GUISize width=\"nan\" height=\"436\"/>", 394, 291 },
    { "beyond any screen", "<GUISize width=\"6305\" height=\"436\"/>", 394, 291 },
    { "digits that overflow an int", "<GUISize width=\"99999999999999999999999\" height=\"436\"/>", 394, 291 },
    { "eight times the base", "<GUISize width=\"6304\" height=\"4656\"/>", 6304, 4656 },
};

class EditorSizeFile : public EditorSize, public testing::WithParamInterface<SizeFileCase>
{
};

TEST_P (EditorSizeFile, OpensAtTheSizeTheFileGivesOrAtHalfSize)
{
    const auto& c = GetParam();
    if (c.fileText)
    {
        ASSERT_TRUE (sizeFile().replaceWithText (*c.fileText));
    }

    auto editor = openEditor();
    // The scale comes from the width alone: the 500 x 582 case expects 500 / 788, about 0.6345,
    // although its height is the full 582.
    expectScaled (*editor, c.width, c.height, c.width == 394 && c.height == 291 ? 0.5 : ratioOf (c.width));
    // The content keeps its base bounds at all these sizes, and the transform alone makes it fit.
    EXPECT_EQ (editor->content->getBounds(), juce::Rectangle<int> (0, 0, 788, 582));
    // The handle lies outside the scaled content, so it stays 20 x 20 in the bottom right corner.
    EXPECT_EQ (editor->resizer->getBounds(), juce::Rectangle<int> (c.width - 20, c.height - 20, 20, 20));
}

INSTANTIATE_TEST_SUITE_P (Cases, EditorSizeFile, testing::ValuesIn (sizeFileCases),
                          [] (const auto& testInfo)
                          {
                              // GoogleTest accepts no spaces in a case name, so "no file" becomes
                              // "nofile". The names must still differ once the other characters
                              // are gone.
                              return juce::String (testInfo.param.name)
                                  .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")
                                  .toStdString();
                          });

TEST_F (EditorSize, FilesThatAreNoSizeFileAreNotParsed)
{
    // JUCE's parser recurses once per nested element, so this text would take it 20000 levels
    // deep.
    const juce::String deep =
        juce::String::repeatedString ("<a>", 20000) + juce::String::repeatedString ("</a>", 20000);
    const juce::String texts[] = {
        // Each would give 591 x 436 if it were parsed.
        "<!DOCTYPE GUISize [<!ENTITY w \"591\">]><GUISize width=\"&w;\" height=\"436\"/>",
        "<GUISize width=\"591\" height=\"436\">" + deep + "</GUISize>",
    };
    // JUCE itself would expand the entity: the guard, not the parser, keeps the first one out.
    auto expanded = juce::XmlDocument::parse (texts[0]);
    ASSERT_NE (expanded, nullptr);
    ASSERT_EQ (expanded->getIntAttribute ("width"), 591);

    for (const auto& text : texts)
    {
        ASSERT_TRUE (sizeFile().replaceWithText (text));
        // The editor lives for this statement alone, so each text is met by a newly opened one.
        expectScaled (*openEditor(), 394, 291, 0.5);
    }
}

TEST_F (EditorSize, AnOversizedFileIsNotRead)
{
    juce::String padding;
    // Well formed and with a good size in it, so its length of just over 100000 characters is the
    // reason it is turned away.
    padding << "<GUISize width=\"591\" height=\"436\">" << juce::String::repeatedString ("text ", 20000)
            << "</GUISize>";
    ASSERT_TRUE (sizeFile().replaceWithText (padding));
    expectScaled (*openEditor(), 394, 291, 0.5);
}

TEST_F (EditorSize, HasTheLimitsAndRatioOfThePanel)
{
    auto editor = openEditor();
    EXPECT_EQ (editor->baseWidth, 788);
    EXPECT_EQ (editor->baseHeight, 582);
    // The minimum is a third of the base, rounded down: 788 / 3 = 262.67 gives 262, and 582 / 3
    // gives 194.
    EXPECT_EQ (editor->getMinimumWidth(), 262);
    EXPECT_EQ (editor->getMinimumHeight(), 194);
    EXPECT_EQ (editor->getMaximumWidth(), 788);
    EXPECT_EQ (editor->getMaximumHeight(), 582);
    // The ratio is computed in single precision and then widened, so a quotient taken in double
    // precision would not match.
    EXPECT_DOUBLE_EQ (editor->getFixedAspectRatio(), (double) (788.0f / 582.0f));
    EXPECT_TRUE (editor->defaultIsHalfSize);
    EXPECT_FALSE (editor->sizeFileUsesScale);
    // JUCE's flag concerns resizing by the host. The editor's own corner handle works without it.
    EXPECT_FALSE (editor->isResizable());
}

TEST_F (EditorSize, DragsKeepTheRatioAndStayWithinTheLimits)
{
    auto editor = openEditor();
    const std::pair<float, float> drags[] = { { 1000.0f, 1000.0f }, { -1000.0f, -1000.0f }, { 100.0f, 0.0f },
                                              { 0.0f, -60.0f },     { 197.0f, 145.0f },     { -300.0f, 400.0f } };
    // The drags follow one another on the same editor, so each starts from the size the last one
    // left, including both limits.
    for (auto [dx, dy] : drags)
    {
        SCOPED_TRACE (juce::String (dx) + ", " + juce::String (dy));
        dragCorner (*editor, dx, dy);
        const auto w = editor->getWidth();
        const auto h = editor->getHeight();
        EXPECT_GE (w, 262);
        EXPECT_LE (w, 788);
        EXPECT_GE (h, 194);
        EXPECT_LE (h, 582);
        // Whole pixels cannot hold the ratio exactly: 262 / 194 is 1.3505 where the base gives
        // 1.3540, hence the tolerance.
        EXPECT_NEAR ((double) w / (double) h, 788.0 / 582.0, 0.01);
        EXPECT_DOUBLE_EQ (editor->scale, ratioOf (w));
        EXPECT_TRUE (editor->content->getTransform() == juce::AffineTransform::scale ((float) editor->scale));
        // The release stores the size in the processor and in the file.
        EXPECT_EQ (processor.uiWidth.load(), w);
        EXPECT_EQ (processor.uiHeight.load(), h);
        auto xml = juce::XmlDocument::parse (sizeFile());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getIntAttribute ("width"), w);
        EXPECT_EQ (xml->getIntAttribute ("height"), h);
    }
    // The extremes of the table reach both limits.
    dragCorner (*editor, 2000.0f, 2000.0f);
    EXPECT_EQ (editor->getWidth(), 788);
    dragCorner (*editor, -2000.0f, -2000.0f);
    // One pixel above the minimum is allowed, because the smallest height of 194 corresponds to a
    // width of 262.67.
    EXPECT_LE (editor->getWidth(), 263);
}

TEST_F (EditorSize, AFileBeyondTheMaximumIsBroughtBackByTheNextDrag)
{
    ASSERT_TRUE (sizeFile().replaceWithText ("<GUISize width=\"1000\" height=\"739\"/>"));
    auto editor = openEditor();
    ASSERT_EQ (editor->getWidth(), 1000);
    // Opening accepted 1000, but a drag goes through the limits, so moving by one pixel is enough
    // to bring the size down to the maximum.
    dragCorner (*editor, 1.0f, 1.0f);
    EXPECT_EQ (editor->getWidth(), 788);
    EXPECT_EQ (editor->getHeight(), 582);
}

TEST_F (EditorSize, DoubleClickOnTheHandleResetsToHalfSizeAndRewritesTheFile)
{
    auto editor = openEditor();
    dragCorner (*editor, 197.0f, 145.0f);
    // The size must differ from the half size, or the reset below would have nothing to change.
    ASSERT_NE (editor->getWidth(), 394);
    const auto dragged = editor->getBounds();

    // Elsewhere on the editor, a double-click changes nothing.
    editor->mouseDoubleClick (mouseEvent (*editor, { 100.0f, 100.0f }, { 100.0f, 100.0f }, 2));
    EXPECT_EQ (editor->getBounds(), dragged);

    auto& handle = *editor->resizer;
    // The event goes to the same handler as the one above but names the handle as its component,
    // and that decides whether the size is reset.
    editor->mouseDoubleClick (mouseEvent (handle, { 5.0f, 5.0f }, { 5.0f, 5.0f }, 2));
    expectScaled (*editor, 394, 291, 0.5);
    EXPECT_EQ (processor.uiWidth.load(), 394);
    EXPECT_EQ (processor.uiHeight.load(), 291);

    auto xml = juce::XmlDocument::parse (sizeFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "GUISize");
    EXPECT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getStringAttribute ("width"), "394");
    EXPECT_EQ (xml->getStringAttribute ("height"), "291");
    EXPECT_EQ (xml->getNumChildElements(), 0);
    // Pins the start of the written text as JUCE writes it: its XML header, CRLF line ends and a
    // blank line.
    EXPECT_TRUE (sizeFile().loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"));
}

TEST_F (EditorSize, TheRememberedSizeWinsOverTheFile)
{
    {
        auto editor = openEditor();
        // The release stores the size in the processor, which outlives this editor.
        dragCorner (*editor, 197.0f, 145.0f);
    }
    const auto width = processor.uiWidth.load();
    const auto height = processor.uiHeight.load();
    // Makes sure that the remembered size is not the fallback, which the checks below could not
    // tell apart.
    ASSERT_GT (width, 394);

    // Another size in the file, then no file at all: the processor's memory decides both times.
    ASSERT_TRUE (sizeFile().replaceWithText ("<GUISize width=\"300\" height=\"222\"/>"));
    expectScaled (*openEditor(), width, height, ratioOf (width));
    ASSERT_TRUE (sizeFile().deleteFile());
    expectScaled (*openEditor(), width, height, ratioOf (width));
}

TEST_F (EditorSize, AHostLoadGivesTheNextEditorTheLoadedSize)
{
    juce::MemoryBlock saved;
    {
        DistortionAudioProcessor other;
        other.uiWidth.store (500);
        other.uiHeight.store (369);
        other.getStateInformation (saved);   // records the size for the next save
        other.getStateInformation (saved);
    }
    // This processor has recorded a size: a drag, then a host save.
    dragCorner (*openEditor(), 197.0f, 145.0f);
    juce::MemoryBlock own;
    // The processor's state now holds a recorded size of its own, which the load has to replace.
    processor.getStateInformation (own);
    // A third size, so the result tells its source: 300 would come from the file, about 591 from
    // the earlier drag and 500 from the load.
    ASSERT_TRUE (sizeFile().replaceWithText ("<GUISize width=\"300\" height=\"222\"/>"));

    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    expectScaled (*openEditor(), 500, 369, ratioOf (500));
}

TEST_F (EditorSize, ARememberedSizeThatIsDamageFallsBackToHalfSize)
{
    // One value in each pair is out of range: zero, negative, 6305 above 8 x 788 = 6304, and 4657
    // above 8 x 582 = 4656.
    const std::pair<int, int> sizes[] = { { 591, 0 }, { 591, -3 }, { 6305, 436 }, { 591, 4657 } };
    // The file holds a good size, so opening at 394 x 291 shows that a damaged memory does not
    // fall through to the file.
    ASSERT_TRUE (sizeFile().replaceWithText ("<GUISize width=\"591\" height=\"436\"/>"));
    for (auto [w, h] : sizes)
    {
        processor.uiWidth.store (w);
        processor.uiHeight.store (h);
        expectScaled (*openEditor(), 394, 291, 0.5);
    }
}

TEST_F (EditorSize, AFailedWriteStillUpdatesTheProcessor)
{
    // The folder does not exist, so the file cannot be written there.
    processor.state.productFolder = folder.getChildFile ("missing");
    auto editor = openEditor();
    dragCorner (*editor, 197.0f, 145.0f);
    EXPECT_EQ (processor.uiWidth.load(), editor->getWidth());
    // The failed write must not create the folder either.
    EXPECT_FALSE (folder.getChildFile ("missing").exists());
}

// Someone else's FIFO, link or folder under the name stays as it is: the size lives on in the processor.
TEST_F (EditorSize, WhatIsNoRegularFileIsLeftAloneByTheWrite)
{
    for (const auto& hazard : tarvo::test::FolderHazard::all())
    {
        SCOPED_TRACE (hazard.what);
        // Starts from an empty folder, so nothing made for the previous hazard is left under the
        // name.
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (hazard.make (sizeFile()));
        const auto before = tarvo::test::FolderHazard::describe (sizeFile());

        // Opening a FIFO can block until its other end is opened, so the watchdog is in place
        // before the editor first looks at the file.
        const tarvo::test::Watchdog watchdog (std::string ("editor with GUISize.txt as ") + hazard.what);
        auto editor = openEditor();
        dragCorner (*editor, 197.0f, 145.0f);
        EXPECT_EQ (processor.uiWidth.load(), editor->getWidth());
        // The description taken before the drag must still hold, so the write neither replaced the
        // entry nor changed what it describes.
        EXPECT_EQ (tarvo::test::FolderHazard::describe (sizeFile()), before);
    }
}

TEST_F (EditorSize, ClosingTheEditorWritesNothing)
{
    openEditor().reset();
    // Without a drag or a reset there is no chosen size to keep, so no file may appear.
    EXPECT_FALSE (sizeFile().exists());
}

/** The framework editor in its other file form, one "scale" attribute. */
class ScaleFileEditor : public morvish::ExoAudioProcessorEditor
{
public:
    explicit ScaleFileEditor (morvish::ExoAudioProcessor& p) : morvish::ExoAudioProcessorEditor (p)
    {
        auto panel = std::make_unique<juce::Component>();
        panel->setSize (788, 582);
        setContent (std::move (panel));
        createResizer();
        sizeFileUsesScale = true;
        baseWidth = 788;
        baseHeight = 582;
        // Comes last, because the size it works out depends on the file form and the base size set
        // above.
        restoreSize();
    }
};

TEST_F (EditorSize, TheScaleFormRoundTripsItsShortestText)
{
    {
        ScaleFileEditor editor (processor);
        editor.applyBoundsToComponent (editor, { 0, 0, 600, 443 });
        // Stores the size as the end of a drag would. Setting the bounds alone is not what writes
        // the file.
        editor.resizeEnd();
        auto xml = juce::XmlDocument::parse (sizeFile());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getNumAttributes(), 1);
        EXPECT_EQ (xml->getStringAttribute ("scale"), "0.7614213228225708");   // 600 / 788 in single precision
    }
    // A width of 0 counts as no remembered size, so the next editor has to read the file.
    processor.uiWidth.store (0);
    ScaleFileEditor reopened (processor);
    // The text has enough digits to give back the same single-precision value.
    EXPECT_DOUBLE_EQ (reopened.scale, (double) (600.0f / 788.0f));
    // The sizes are cut to whole pixels: 582 times the scale is about 443.15 and gives 443.
    EXPECT_EQ (reopened.getWidth(), (int) (788.0 * reopened.scale));
    EXPECT_EQ (reopened.getHeight(), (int) (582.0 * reopened.scale));
}

TEST_F (EditorSize, TheScaleFormFallsBackOnScalesThatAreDamage)
{
    // Besides text that is no usable number, the list has finite values out of range: 8.5 lies
    // just above the limit of eight times the base, and 1e300 far beyond it.
    for (auto* text : { "0", "-0.5", "nan", "inf", "1e300", "8.5", "junk" })
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (sizeFile().replaceWithText (juce::String ("<GUISize scale=\"") + text + "\"/>"));
        ScaleFileEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), 394);
        EXPECT_EQ (editor.getHeight(), 291);
        EXPECT_DOUBLE_EQ (editor.scale, 0.5);
    }
    // In this form a missing attribute also means the half size, whereas a missing width or height
    // in the other form takes the base dimension.
    ASSERT_TRUE (sizeFile().replaceWithText ("<GUISize/>"));
    ScaleFileEditor missing (processor);
    EXPECT_EQ (missing.getWidth(), 394);
}
}   // namespace
