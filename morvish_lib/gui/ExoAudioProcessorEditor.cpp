/*
 * Turns the editor's width into a scale for its content and carries the size over from one opening
 * to the next. A drag of the corner handle passes through applyBoundsToComponent, which resizes
 * and rescales, and ends in resizeEnd, which saves; a double-click on the handle takes the same
 * two steps. restoreSize goes the other way, from saved values to size and scale. It can scale
 * only content that exists by then, so setContent has to come before it, and before createResizer
 * if the handle is to lie on top.
 */
#include "gui/ExoAudioProcessorEditor.h"

#include "gui/SizeFile.h"
#include "state/RegularFile.h"
#include "state/StateText.h"

#include <cmath>

namespace morvish
{
namespace
{
// Beyond any screen: a remembered size above this is damage, not a preference.
constexpr int maximumScaleOfBase = 8;

// The quotient is rounded to float before callers widen it: 600 over 400 gives exactly 1.5, 280
// over 400 the float nearest to 0.7.
float singlePrecisionRatio (int numerator, int denominator) { return (float) numerator / (float) denominator; }
}   // namespace

ExoAudioProcessorEditor::ExoAudioProcessorEditor (ExoAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), processor (owner)
{
}

ExoAudioProcessorEditor::~ExoAudioProcessorEditor()
{
    // Members of a derived editor are already destroyed at this point, so the content's destructor
    // must not reach for them.
    resizer.reset();
    content.reset();
}

void ExoAudioProcessorEditor::setContent (std::unique_ptr<juce::Component> newContent)
{
    content = std::move (newContent);
    addAndMakeVisible (content.get());
}

void ExoAudioProcessorEditor::createResizer()
{
    resizer = std::make_unique<juce::ResizableCornerComponent> (this, this);
    addAndMakeVisible (resizer.get());
    // Not the resizer's children: only double-clicks on the handle itself reset the size.
    resizer->addMouseListener (this, false);
}

void ExoAudioProcessorEditor::applyScale()
{
    if (content != nullptr)
        content->setTransform (juce::AffineTransform::scale ((float) scale));
}

void ExoAudioProcessorEditor::applyBoundsToComponent (juce::Component&, juce::Rectangle<int> bounds)
{
    // Width alone decides the scale, which relies on the fixed ratio: 600 x 300 over a base of 400
    // x 200 gives 1.5.
    setBounds (bounds);
    scale = (double) singlePrecisionRatio (bounds.getWidth(), baseWidth);
    applyScale();
}

void ExoAudioProcessorEditor::resizeEnd()
{
    processor.uiWidth.store (getWidth());
    processor.uiHeight.store (getHeight());
    writeSizeFile();
}

void ExoAudioProcessorEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (resizer == nullptr || e.eventComponent != resizer.get())
        return;

    const auto w = defaultIsHalfSize ? baseWidth / 2 : baseWidth;
    const auto h = defaultIsHalfSize ? baseHeight / 2 : baseHeight;
    // No drag is under way here, so resizeEnd has to be called by hand to save the reset size.
    applyBoundsToComponent (*this, { 0, 0, w, h });
    resizeEnd();
}

void ExoAudioProcessorEditor::resized()
{
    // The content keeps its base size whatever the window measures, and the transform enlarges it.
    // The handle is not transformed and stays 20 pixels wide.
    if (content != nullptr)
        content->setBounds (0, 0, baseWidth, baseHeight);

    if (resizer != nullptr)
        resizer->setBounds (getWidth() - 20, getHeight() - 20, 20, 20);
}

juce::File ExoAudioProcessorEditor::getSettingsFolder() const { return processor.state.productFolder; }

juce::File ExoAudioProcessorEditor::getSizeFile() const { return getSettingsFolder().getChildFile ("GUISize.txt"); }

void ExoAudioProcessorEditor::writeSizeFile() const
{
    juce::XmlElement xml ("GUISize");
    if (sizeFileUsesScale)
    {
        xml.setAttribute ("scale", shortestRoundTripText (scale));
    }
    else
    {
        xml.setAttribute ("width", getWidth());
        xml.setAttribute ("height", getHeight());
    }
    // A failed write (no folder, read-only disk) leaves the remembered size in the processor only; a name
    // that is not a regular file (folder, FIFO, link) is left alone.
    if (RegularFile::mayReplace (getSizeFile()))
        xml.writeTo (getSizeFile());
}

bool ExoAudioProcessorEditor::isUsableSize (int width, int height) const
{
    return width > 0 && height > 0 && width <= maximumScaleOfBase * baseWidth &&
           height <= maximumScaleOfBase * baseHeight;
}

void ExoAudioProcessorEditor::restoreSize()
{
    const auto file = SizeFile::read (getSizeFile());

    int width = baseWidth / 2;
    int height = baseHeight / 2;
    scale = 0.5;
    bool usable = false;

    // A width above 0 marks a size held by the processor. It wins over the file, and if it proves
    // unusable the file is not tried either.
    if (processor.uiWidth.load() > 0)
    {
        width = processor.uiWidth.load();
        height = processor.uiHeight.load();
        scale = (double) singlePrecisionRatio (width, baseWidth);
        usable = isUsableSize (width, height);
    }
    else if (file.has_value())
    {
        if (sizeFileUsesScale)
        {
            scale = file->scale.value_or (scale);
            // Compared before truncating, so that a huge or non-finite scale never reaches an int.
            usable = std::isfinite (scale) && scale > 0.0 && scale <= (double) maximumScaleOfBase;
            // Checked again after truncation: with a base width of 400, a scale of 0.001 gives
            // 0.4, which is cut to 0 and refused.
            if (usable)
            {
                width = (int) ((double) baseWidth * scale);
                height = (int) ((double) baseHeight * scale);
                usable = isUsableSize (width, height);
            }
        }
        else
        {
            // A missing dimension counts as the full base size here, not as half of it.
            width = file->width.value_or (baseWidth);
            height = file->height.value_or (baseHeight);
            scale = (double) singlePrecisionRatio (width, baseWidth);
            usable = isUsableSize (width, height);
        }
    }
    else
    {
        usable = true;
    }

    if (! usable)
    {
        width = baseWidth / 2;
        height = baseHeight / 2;
        scale = 0.5;
    }

    applyScale();
    setSize (width, height);
}

}   // namespace morvish
