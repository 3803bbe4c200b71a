#include "ArtStyle.h"
#include "BackgroundPainter.h"
#include "BypassButtonPainter.h"
#include "IconPainter.h"
#include "KnobFilmstripPainter.h"
#include "ResourceWriter.h"

namespace
{
constexpr int iconSizes[] = { 48, 128, 256 };

juce::String iconPath (int size)
{
    return "icons/hicolor/" + juce::String (size) + "x" + juce::String (size) + "/apps/morvish-tarvo-x.png";
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    juce::MemoryOutputStream png;
    return file.getParentDirectory().createDirectory() && juce::PNGImageFormat().writeImageToStream (image, png) &&
           file.replaceWithData (png.getData(), png.getDataSize());
}
}   // namespace

// Draws the images the GUI embeds and writes the PNGs plus the source that embeds them. With --preview it
// also writes a few single knob frames beside them, for looking at the art without slicing the strip.
int main (int argc, char* argv[])
{
    if (argc < 2)
        return 2;

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    ResourceWriter writer (folder);

    const BypassButtonPainter bypass;
    const KnobFilmstripPainter knob;
    const auto background = BackgroundPainter().render();
    // The panel shows the background as its PNG decodes: the embedded pixels are that decode's, stored so
    // that they inflate several times faster; the PNG stays as the tests' reference.
    const auto backgroundPng = folder.getChildFile ("reference/background.png");
    bool ok = writePng (background, backgroundPng);
    const auto shown = juce::ImageFileFormat::loadFrom (backgroundPng);
    ok = shown.isValid() && writer.addPixels ("resource_MainUI_background.pixels", shown) && ok;
    ok = writer.add ("temp_binary_data_0", bypass.render (BypassButtonPainter::Look::offHover)) && ok;
    ok = writer.add ("temp_binary_data_1", bypass.render (BypassButtonPainter::Look::off)) && ok;
    ok = writer.add ("temp_binary_data_2", bypass.render (BypassButtonPainter::Look::on)) && ok;
    // The whole strip as the knob once embedded it: not part of the product (which draws each frame when
    // first shown), the tests' reference for those frames.
    ok = writePng (knob.render(), folder.getChildFile ("reference/knob_filmstrip.png")) && ok;

    // The desktop icon in the freedesktop.org theme layout, ready to be copied under share/icons.
    const IconPainter icon (background, knob.renderFrame (ArtStyle::knobFrames * 3 / 4));
    for (int size : iconSizes)
        ok = writePng (icon.render (size), folder.getChildFile (iconPath (size))) && ok;
    // The same icon on the Standalone's window, for task bars that do not match it to its desktop entry.
    ok = writer.add ("standalone_icon.png", icon.render (128)) && ok;

    if (argc > 2 && juce::String (argv[2]) == "--preview")
    {
        const auto previews = folder.getChildFile ("preview");
        previews.createDirectory();
        for (int frame : { 0, 32, 64, 96, 127 })
        {
            juce::FileOutputStream out (previews.getChildFile ("knob_" + juce::String (frame) + ".png"));
            out.setPosition (0);
            out.truncate();
            ok = juce::PNGImageFormat().writeImageToStream (knob.renderFrame (frame), out) && ok;
        }
    }
    return ok && writer.writeSources() ? 0 : 1;
}
