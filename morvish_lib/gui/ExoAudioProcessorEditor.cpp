#include "gui/ExoAudioProcessorEditor.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace morvish
{
namespace
{
// Beyond any screen: a remembered size above this is damage, not a preference.
constexpr int maximumScaleOfBase = 8;
// A real size file is a few dozen bytes; anything larger is not read at all.
constexpr juce::int64 maximumSizeFileBytes = 64 * 1024;

juce::File& settingsFolderOverride()
{
    static juce::File folder;
    return folder;
}

/** The leading decimal integer of the text, like String::getIntValue, but saturating instead of
    overflowing on a long run of digits. */
int leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    juce::int64 value = 0;
    while (p.isDigit())
    {
        value = juce::jmin ((juce::int64) std::numeric_limits<int>::max(), value * 10 + (*p - '0'));
        ++p;
    }
    return (int) (negative ? -value : value);
}

/** The size file holds one element. JUCE's parser recurses per nesting level and expands DTD entities
    without limit, so text with many tags or a DTD is not taken for a size file at all. */
std::unique_ptr<juce::XmlElement> parseSizeFile (const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > maximumSizeFileBytes)
        return {};

    const auto text = file.loadFileAsString();
    constexpr int maximumTags = 64;
    int tags = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p == '<' && ++tags > maximumTags)
            return {};

    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return {};

    return juce::XmlDocument::parse (text);
}

float singlePrecisionRatio (int numerator, int denominator) { return (float) numerator / (float) denominator; }
} // namespace

ExoAudioProcessorEditor::ExoAudioProcessorEditor (ExoAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), processor (owner)
{
}

ExoAudioProcessorEditor::~ExoAudioProcessorEditor()
{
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
    applyBoundsToComponent (*this, {0, 0, w, h});
    resizeEnd();
}

void ExoAudioProcessorEditor::resized()
{
    if (content != nullptr)
        content->setBounds (0, 0, baseWidth, baseHeight);

    if (resizer != nullptr)
        resizer->setBounds (getWidth() - 20, getHeight() - 20, 20, 20);
}

void ExoAudioProcessorEditor::setSettingsFolderOverride (const juce::File& folder)
{
    settingsFolderOverride() = folder;
}

juce::File ExoAudioProcessorEditor::getSettingsFolder() const
{
    if (settingsFolderOverride() != juce::File())
        return settingsFolderOverride();

    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Morvish Audio")
        .getChildFile ("TarvoX");
}

juce::File ExoAudioProcessorEditor::getSizeFile() const { return getSettingsFolder().getChildFile ("GUISize.txt"); }

juce::String ExoAudioProcessorEditor::shortestText (double value)
{
    // to_chars: shortest round-trip form, and independent of the host's locale.
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    return juce::String (text, (size_t) (result.ptr - text));
}

void ExoAudioProcessorEditor::writeSizeFile() const
{
    juce::XmlElement xml ("GUISize");
    if (sizeFileUsesScale)
    {
        xml.setAttribute ("scale", shortestText (scale));
    }
    else
    {
        xml.setAttribute ("width", getWidth());
        xml.setAttribute ("height", getHeight());
    }
    // A failed write (no folder, read-only disk) leaves the remembered size in the processor only.
    xml.writeTo (getSizeFile());
}

bool ExoAudioProcessorEditor::isUsableSize (int width, int height) const
{
    return width > 0 && height > 0 && width <= maximumScaleOfBase * baseWidth &&
           height <= maximumScaleOfBase * baseHeight;
}

void ExoAudioProcessorEditor::restoreSize()
{
    const auto xml = parseSizeFile (getSizeFile());

    int width = baseWidth / 2;
    int height = baseHeight / 2;
    scale = 0.5;
    bool usable = false;

    if (processor.uiWidth.load() > 0)
    {
        width = processor.uiWidth.load();
        height = processor.uiHeight.load();
        scale = (double) singlePrecisionRatio (width, baseWidth);
        usable = isUsableSize (width, height);
    }
    else if (xml != nullptr)
    {
        if (sizeFileUsesScale)
        {
            scale = xml->getDoubleAttribute ("scale", scale);
            // Compared before truncating, so that a huge or non-finite scale never reaches an int.
            usable = std::isfinite (scale) && scale > 0.0 && scale <= (double) maximumScaleOfBase;
            if (usable)
            {
                width = (int) ((double) baseWidth * scale);
                height = (int) ((double) baseHeight * scale);
                usable = isUsableSize (width, height);
            }
        }
        else
        {
            width = xml->hasAttribute ("width") ? leadingInteger (xml->getStringAttribute ("width")) : baseWidth;
            height = xml->hasAttribute ("height") ? leadingInteger (xml->getStringAttribute ("height")) : baseHeight;
            scale = (double) singlePrecisionRatio (width, baseWidth);
            usable = isUsableSize (width, height);
        }
    }
    else
    {
        usable = true;
    }

    if (!usable)
    {
        width = baseWidth / 2;
        height = baseHeight / 2;
        scale = 0.5;
    }

    applyScale();
    setSize (width, height);
}

} // namespace morvish
