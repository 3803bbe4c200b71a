#include "ParameterIds.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Renders the plug-in's window at its default and at its full size, the way a host shows it, into PNG
// files: build artefacts and the picture in the README.
int main (int argc, char* argv[])
{
    if (argc < 2)
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    // A private settings folder: the machine's own GUISize.txt must not choose the size.
    const auto settings = juce::File::createTempFile ("tarvo-screenshots");
    settings.createDirectory();

    bool ok = true;
    {
        DistortionAudioProcessor processor;
        processor.state.productFolder = settings;
        processor.state.getParameter (DRIVE)->setValueNotifyingHost (0.62f);
        processor.state.getParameter (TYPE)->setValueNotifyingHost (2.0f / 24.0f);

        DistortionAudioProcessorEditor editor (processor);
        for (auto size : { juce::Point<int> (394, 291), juce::Point<int> (788, 582) })
        {
            editor.applyBoundsToComponent (editor, { 0, 0, size.x, size.y });
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            const auto shot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
            const auto file =
                folder.getChildFile ("editor_" + juce::String (size.x) + "x" + juce::String (size.y) + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            ok = out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out) && ok;
        }
    }

    settings.deleteRecursively();
    return ok ? 0 : 1;
}
