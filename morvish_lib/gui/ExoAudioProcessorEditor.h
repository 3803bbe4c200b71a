#pragma once

#include "state/ExoAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace morvish
{
/** The framework's editor: one content component laid out at a fixed base size and drawn through a
    uniform scale transform, resized with a corner handle at a fixed aspect ratio. The editor is its own
    size constrainer. It remembers the last size in the processor and in "GUISize.txt".
    Message thread only. */
class ExoAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::ComponentBoundsConstrainer
{
public:
    explicit ExoAudioProcessorEditor (ExoAudioProcessor& owner);
    ~ExoAudioProcessorEditor() override;

    /** Called by the resizer with bounds that are already within the limits and the ratio. */
    virtual void applyBoundsToComponent (juce::Component& component, juce::Rectangle<int> bounds) override;
    /** End of a drag, or a double-click reset: stores the size in the processor and in the file. */
    virtual void resizeEnd() override;

    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void resized() override;

    /** The folder of "GUISize.txt", beside "Settings.txt": the processor's product folder. */
    virtual juce::File getSettingsFolder() const;
    juce::File getSizeFile() const;

    /** Reads the remembered size (processor first, then the file, else half the base size) and applies
        it with its transform. Sizes that are not positive numbers or beyond 8 x the base fall back to
        half the base size. */
    void restoreSize();

    bool sizeFileUsesScale = false;
    std::unique_ptr<juce::Component> content;
    ExoAudioProcessor& processor;
    int baseWidth = 400;
    int baseHeight = 200;
    double scale = 0.5;
    bool defaultIsHalfSize = false;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;

protected:
    /** Makes the component the content and a visible child. */
    void setContent (std::unique_ptr<juce::Component> newContent);
    /** Creates the corner handle on this editor as its own constrainer. */
    void createResizer();

private:
    void applyScale();
    void writeSizeFile() const;
    bool isUsableSize (int width, int height) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExoAudioProcessorEditor)
};

}   // namespace morvish
