/*
 * Inflates the embedded artwork row by row into an ARGB image on the first request, then serves
 * that image from JUCE's cache, keyed by the address of the embedded data.
 */
#include "PanelBackground.h"

#include "BinaryData.h"
#include "MainUI.h"

juce::Image PanelBackground::get()
{
    const auto hash = (juce::int64) (juce::pointer_sized_int) BinaryData::resource_MainUI_background_pixels;
    auto image = juce::ImageCache::getFromHashCode (hash);
    if (image.isNull())
    {
        image = decode();
        juce::ImageCache::addImageToCache (image, hash);
    }
    return image;
}

juce::Image PanelBackground::decode()
{
    juce::MemoryInputStream compressed (BinaryData::resource_MainUI_background_pixels,
                                        (size_t) BinaryData::resource_MainUI_background_pixelsSize, false);
    juce::GZIPDecompressorInputStream zlib (compressed);
    // Left uncleared because the loop overwrites each row or gives the image up.
    juce::Image image (juce::Image::ARGB, MainUI::panelWidth, MainUI::panelHeight, false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto rowBytes = pixels.width * pixels.pixelStride;
    // Reading by row respects line padding; 788 ARGB pixels take 3152 bytes. A short read yields a
    // null image.
    for (int y = 0; y < pixels.height; ++y)
        if (zlib.read (pixels.getLinePointer (y), rowBytes) != rowBytes)
            return {};
    return image;
}
