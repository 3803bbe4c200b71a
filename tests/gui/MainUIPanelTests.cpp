#include <gtest/gtest.h>

#include "BinaryData.h"
#include "MainUI.h"
#include "ParameterIds.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <atomic>
#include <thread>

namespace
{
juce::Image resource (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

/** The background as the product showed it when it embedded it as a PNG: the build keeps that PNG. */
juce::Image backgroundImage()
{
    static const auto png =
        juce::ImageFileFormat::loadFrom (juce::File (TARVO_ARTWORK_REFERENCE_DIR).getChildFile ("background.png"));
    return png;
}

/** Largest difference of any channel over the area of two images of the same size. */
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            worst = juce::jmax (worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                std::abs (p.getBlue() - q.getBlue()));
        }
    return worst;
}

/** What the panel should show in the area: the background, and over it the picture drawn into the
    area's full size. */
juce::Image expectedOver (juce::Rectangle<int> area, const juce::Image& picture, juce::Rectangle<int> source)
{
    auto expected = backgroundImage().getClippedImage (area).createCopy();
    juce::Graphics g (expected);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (picture, 0, 0, area.getWidth(), area.getHeight(), source.getX(), source.getY(), source.getWidth(),
                 source.getHeight());
    return expected;
}

/** The smallest rectangle, in the area's own coordinates, holding every pixel of the area where shown
    differs from the background: where the drawing's ink lies. Empty when nothing differs. */
juce::Rectangle<int> inkBounds (const juce::Image& shown, const juce::Image& background, juce::Rectangle<int> area)
{
    juce::Rectangle<int> ink;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto p = shown.getPixelAt (area.getX() + x, area.getY() + y);
            const auto q = background.getPixelAt (area.getX() + x, area.getY() + y);
            const auto difference =
                juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                            std::abs (p.getBlue() - q.getBlue()));
            if (difference > 40)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                    : ink.getUnion (juce::Rectangle<int> (x, y, 1, 1));
        }
    return ink;
}

class MainUIPanel : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = tarvo::test::TempFolder::makeUniqueFolder ("tarvo-ui");
        ASSERT_TRUE (folder.isDirectory());
        processor.state.productFolder = folder;
        editor = std::make_unique<DistortionAudioProcessorEditor> (processor);
    }

    void TearDown() override
    {
        editor.reset();
        folder.deleteRecursively();
    }

    MainUI& panel() { return editor->getMainUI(); }

    /** The host moves a parameter; the control follows once the message loop ran the refresh. */
    void hostSets (const juce::String& id, float normalised)
    {
        auto* parameter = processor.state.getParameter (id);
        parameter->setValueNotifyingHost (normalised);
        // Window events share the queue with the refresh: wait until it ran, however busy the machine.
        ASSERT_TRUE (tarvo::test::waitUntil ([parameter] { return ! parameter->isRefreshPending(); }));
        ASSERT_TRUE (tarvo::test::flushMessages());
    }

    juce::Image snapshot() { return panel().createComponentSnapshot (panel().getLocalBounds(), true, 1.0f); }

    juce::File folder;
    DistortionAudioProcessor processor;
    std::unique_ptr<DistortionAudioProcessorEditor> editor;
};

TEST_F (MainUIPanel, LaysOutItsControlsOverTheArtwork)
{
    auto& ui = panel();
    EXPECT_EQ (ui.getBounds(), juce::Rectangle<int> (0, 0, 788, 582));
    EXPECT_EQ (ui.amountKnob->getBounds(), juce::Rectangle<int> (219, 74, 349, 349));
    EXPECT_EQ (ui.bypassButton->getBounds(), juce::Rectangle<int> (432, 508, 136, 60));
    EXPECT_EQ (ui.typeBox->getBounds(), juce::Rectangle<int> (168, 514, 216, 50));
    // Children in the order knob, button, box: the box is topmost.
    EXPECT_EQ (ui.getIndexOfChildComponent (ui.amountKnob.get()), 0);
    EXPECT_EQ (ui.getIndexOfChildComponent (ui.bypassButton.get()), 1);
    EXPECT_EQ (ui.getIndexOfChildComponent (ui.typeBox.get()), 2);

    EXPECT_EQ (ui.amountKnob->numFrames, 128);
    EXPECT_TRUE (ui.amountKnob->framesVertical);
    ASSERT_NE (ui.amountKnob->lazyFrames, nullptr);
    EXPECT_EQ (ui.amountKnob->lazyFrames->getNumFrames(), 128);
    EXPECT_EQ (ui.bypassButton->getButtonText(), "Off");
    EXPECT_FALSE (ui.typeBox->withArrows);
    EXPECT_FALSE (ui.typeBox->drawOutline);
    EXPECT_EQ (ui.typeBox->findColour (juce::ComboBox::outlineColourId), juce::Colours::transparentBlack);

    // The well the knob sits over is centred on the knob's box.
    EXPECT_FLOAT_EQ (ui.amountKnob->getBounds().toFloat().getCentreX(), 393.5f);
    EXPECT_FLOAT_EQ (ui.amountKnob->getBounds().toFloat().getCentreY(), 248.5f);
}

TEST_F (MainUIPanel, TheArtworkHasTheSizesAndFormsTheControlsExpect)
{
    const auto background = panel().background;
    ASSERT_EQ (background.getBounds(), juce::Rectangle<int> (0, 0, 788, 582));
    EXPECT_TRUE (background.hasAlphaChannel());
    for (int y = 0; y < background.getHeight(); y += 3)
        for (int x = 0; x < background.getWidth(); x += 3)
            ASSERT_EQ (background.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;

    for (auto [data, size] : { std::pair (BinaryData::temp_binary_data_0, BinaryData::temp_binary_data_0Size),
                               std::pair (BinaryData::temp_binary_data_1, BinaryData::temp_binary_data_1Size),
                               std::pair (BinaryData::temp_binary_data_2, BinaryData::temp_binary_data_2Size) })
    {
        const auto picture = resource (data, size);
        EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 134, 61));
        EXPECT_FALSE (picture.hasAlphaChannel());
    }

    // The well is black at its centre and out to about 173 pixels; the panel around it is not.
    const auto dark = [&] (float x, float y)
    { return background.getPixelAt ((int) x, (int) y).getBrightness() < 0.06f; };
    for (float angle = 0.0f; angle < 6.28f; angle += 0.3f)
    {
        const auto inside = juce::Point<float> (393.5f, 248.5f).getPointOnCircumference (160.0f, angle);
        const auto outside = juce::Point<float> (393.5f, 248.5f).getPointOnCircumference (178.0f, angle);
        EXPECT_TRUE (dark (inside.x, inside.y)) << angle;
        EXPECT_FALSE (dark (outside.x, outside.y)) << angle;
    }
}

TEST_F (MainUIPanel, ShowsTheBackgroundPixelForPixelAndNothingOfItsFill)
{
    const auto background = backgroundImage();
    const auto shown = snapshot();
    const juce::Colour fill (0xff323e44);
    auto& ui = panel();
    for (int y = 0; y < 582; ++y)
        for (int x = 0; x < 788; ++x)
        {
            ASSERT_NE (shown.getPixelAt (x, y).getARGB(), fill.getARGB()) << x << ", " << y;
            const juce::Point<int> p (x, y);
            if (ui.amountKnob->getBounds().contains (p) || ui.bypassButton->getBounds().contains (p) ||
                ui.typeBox->getBounds().contains (p))
                continue;
            ASSERT_EQ (shown.getPixelAt (x, y), background.getPixelAt (x, y)) << x << ", " << y;
        }
}

TEST_F (MainUIPanel, TheKnobShowsTheFrameOfTheAmount)
{
    auto& knobFrames = *panel().amountKnob->lazyFrames;
    const auto area = panel().amountKnob->getBounds();
    juce::Image frames[2];
    for (auto [amount, frame] : { std::pair (0.0f, 0), std::pair (0.5f, 63), std::pair (1.0f, 127) })
    {
        SCOPED_TRACE (amount);
        hostSets (DRIVE, amount);
        EXPECT_DOUBLE_EQ (panel().amountKnob->getValue(), amount);
        const auto shown = snapshot().getClippedImage (area);
        EXPECT_LE (largestDifference (shown, expectedOver (area, knobFrames.getFrame (frame), { 0, 0, 349, 349 })), 2);
        if (frame != 63)
            frames[frame == 0 ? 0 : 1] = shown.createCopy();
    }
    // Dark face at the minimum, gold at the maximum.
    EXPECT_LT (frames[0].getPixelAt (174, 174).getBrightness(), 0.3f);
    EXPECT_GT (frames[1].getPixelAt (174, 174).getRed(), 200);
}

TEST_F (MainUIPanel, TheTypeBoxShowsTheSelectedTypeName)
{
    const auto area = panel().typeBox->getBounds();
    const auto background = backgroundImage().getClippedImage (area);
    juce::Image previous;
    for (int id = 1; id <= 8; ++id)
    {
        hostSets (TYPE, (float) id / 24.0f);
        EXPECT_EQ (panel().typeBox->getText(), processor.typeNames[id - 1]);
        const auto shown = snapshot().getClippedImage (area).createCopy();
        int gold = 0;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto c = shown.getPixelAt (x, y);
                gold += (c.getRed() > 170 && c.getGreen() > 140 && c.getBlue() < 160 &&
                         background.getPixelAt (x, y).getRed() < 100)
                            ? 1
                            : 0;
            }
        EXPECT_GT (gold, 60) << processor.typeNames[id - 1];
        if (previous.isValid())
        {
            EXPECT_GT (largestDifference (shown, previous), 100);
        }
        previous = shown;
    }
}

TEST_F (MainUIPanel, TheTypeNameIsSixtyPointAndLeftAlignedInTheWindow)
{
    // The box joined the editor after the panel set it up, so JUCE has rebuilt its label since.
    auto& box = *panel().typeBox;
    auto* label = box.getTextLabel();
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 1, 186, 48));
    EXPECT_EQ (label->getBorderSize(), juce::BorderSize<int> (1, 5, 1, 5));
    EXPECT_EQ (label->getFont(), juce::Font (60.0f, juce::Font::plain));
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centredLeft);

    const auto area = box.getBounds();
    const auto background = backgroundImage();
    for (int id : { 2, 4, 7 })
    {
        hostSets (TYPE, (float) id / 24.0f);
        const auto name = box.getText();
        ASSERT_EQ (name, processor.typeNames[id - 1]);
        SCOPED_TRACE (name);
        const auto ink = inkBounds (snapshot(), background, area);

        // JUCE's own layout of the name at 60 points, vertically centred and left-aligned in
        // (5, 1, 176, 46) of the box, squeezed to that width when longer.
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font (60.0f, juce::Font::plain), name, 5.0f, 1.0f, 176.0f, 46.0f,
                              juce::Justification::centredLeft, 1, label->getMinimumHorizontalScale());
        juce::Path outline;
        glyphs.createPath (outline);
        const auto expected = outline.getBounds().getSmallestIntegerContainer().getIntersection (box.getLocalBounds());

        EXPECT_NEAR (ink.getX(), expected.getX(), 2);
        EXPECT_NEAR (ink.getY(), expected.getY(), 2);
        EXPECT_NEAR (ink.getRight(), expected.getRight(), 2);
        EXPECT_NEAR (ink.getBottom(), expected.getBottom(), 2);

        // In plain numbers: it starts at the slot's left edge, has letters about 40 pixels tall (30-point
        // text would be half that) and ends before the artwork's chevron.
        EXPECT_LE (ink.getX(), 12);
        EXPECT_GE (ink.getHeight(), 34);
        EXPECT_LE (ink.getRight(), 183);
    }
}

TEST_F (MainUIPanel, TheBypassButtonShowsItsOnAndOffPictures)
{
    const auto area = panel().bypassButton->getBounds();
    for (auto [value, data, size] :
         { std::tuple (1.0f, BinaryData::temp_binary_data_2, BinaryData::temp_binary_data_2Size),
           std::tuple (0.0f, BinaryData::temp_binary_data_1, BinaryData::temp_binary_data_1Size) })
    {
        hostSets (BYPASS, value);
        EXPECT_EQ (panel().bypassButton->getToggleState(), value != 0.0f);
        const auto shown = snapshot().getClippedImage (area);
        EXPECT_LE (largestDifference (shown, expectedOver (area, resource (data, size), { 0, 0, 134, 61 })), 2);
    }
    EXPECT_FALSE (processor.isBypassed());
}

TEST_F (MainUIPanel, ControlsAreBoundToTheirParameters)
{
    auto& ui = panel();
    auto* drive = processor.state.getParameter (DRIVE);
    EXPECT_EQ (drive->getBoundSlider(), ui.amountKnob.get());
    EXPECT_FALSE (drive->showPopupDisplay);
    EXPECT_EQ (processor.state.getParameter (TYPE)->getBoundComboBox(), ui.typeBox.get());
    EXPECT_EQ (processor.state.getParameter (BYPASS)->getBoundButton(), ui.bypassButton.get());
    EXPECT_EQ (ui.typeBox->getNumItems(), 8);
    EXPECT_EQ (ui.typeBox->getItemText (7), "TarvoX");

    // A user gesture reaches the engine.
    // triggerClick() is delivered through the message queue, which a busy machine may serve late.
    ui.bypassButton->triggerClick();
    EXPECT_TRUE (tarvo::test::waitUntil ([&] { return processor.isBypassed(); }));
}

TEST_F (MainUIPanel, ClosingTheEditorUnbindsEveryParameter)
{
    editor.reset();
    for (auto* parameter : processor.state.getParameters())
    {
        EXPECT_EQ (parameter->getBoundSlider(), nullptr);
        EXPECT_EQ (parameter->getBoundButton(), nullptr);
        EXPECT_EQ (parameter->getBoundComboBox(), nullptr);
    }
}

TEST (MainUIAlone, OnlyAPanelWithARegistryUnbinds)
{
    for (bool withRegistry : { false, true })
    {
        DistortionAudioProcessor processor;
        auto* drive = processor.state.getParameter (DRIVE);
        juce::Slider elsewhere;   // outlives the panel, so what the destructor did can be seen
        {
            MainUI ui;
            ui.registry = withRegistry ? &processor.state : nullptr;
            drive->bind (&elsewhere, true);
        }
        EXPECT_EQ (drive->getBoundSlider(), withRegistry ? nullptr : &elsewhere);
        drive->unBind();
    }
}

TEST (MainUIAlone, ClosingEditorsWhileTheHostAutomatesTouchesNoDeletedWidget)
{
    DistortionAudioProcessor processor;
    const auto folder = tarvo::test::TempFolder::makeUniqueFolder ("tarvo-ui");
    ASSERT_TRUE (folder.isDirectory());
    processor.state.productFolder = folder;

    std::atomic<bool> running{ true };
    std::atomic<int> changes{ 0 };
    std::thread host (
        [&]
        {
            juce::Random random (42);
            while (running.load())
                for (auto* parameter : processor.state.getParameters())
                {
                    parameter->setValueNotifyingHost (random.nextFloat());
                    ++changes;
                }
        });

    for (int round = 0; round < 12; ++round)
    {
        auto editor = std::make_unique<DistortionAudioProcessorEditor> (processor);
        // Refreshes posted while the editor is open run against its widgets.
        EXPECT_TRUE (tarvo::test::flushMessages());
        editor.reset();
        // Refreshes posted just before and after the close run now, against no widget.
        EXPECT_TRUE (tarvo::test::flushMessages());
        for (auto* parameter : processor.state.getParameters())
            ASSERT_EQ (parameter->getBoundSlider(), nullptr);
    }

    running.store (false);
    host.join();
    ASSERT_TRUE (tarvo::test::flushMessages());
    folder.deleteRecursively();
    EXPECT_GT (changes.load(), 100);
}
}   // namespace
