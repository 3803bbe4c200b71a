#include "ResourceWriter.h"

// Placeholder artwork; replaced by the full drawing code.
namespace
{
juce::Image plain (int w, int h, juce::Colour c, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image (format, w, h, true);
    juce::Graphics g (image);
    g.fillAll (c);
    return image;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2)
        return 2;

    ResourceWriter writer (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    bool ok = writer.add ("resource_MainUI_background.png", plain (788, 582, juce::Colour (0xff202020)));
    ok = writer.add ("temp_binary_data_0", plain (134, 61, juce::Colour (0xff303030), juce::Image::RGB)) && ok;
    ok = writer.add ("temp_binary_data_1", plain (134, 61, juce::Colour (0xff282828), juce::Image::RGB)) && ok;
    ok = writer.add ("temp_binary_data_2", plain (134, 61, juce::Colour (0xff604020), juce::Image::RGB)) && ok;
    ok = writer.add ("temp_binary_data_3", plain (349, 349 * 128, juce::Colour (0xff101010))) && ok;
    return ok && writer.writeSources() ? 0 : 1;
}
