#pragma once

#include <juce_graphics/juce_graphics.h>

/** Writes the drawn images as files (PNG, or compressed pixels) and a C++ source that embeds them
    (BinaryData.h/.cpp). The source pulls the files in with the assembler's .incbin: no compile time. */
class ResourceWriter
{
public:
    explicit ResourceWriter (juce::File outputFolder);

    /** Encodes the image as PNG under the resource name; false when the file cannot be written. */
    bool add (const juce::String& fileName, const juce::Image& image);
    /** The image's pixels as they lie in memory, row after row, zlib-compressed: they decode several
        times faster than a PNG of them. */
    bool addPixels (const juce::String& fileName, const juce::Image& image);
    /** Writes BinaryData.h and BinaryData.cpp for everything added. */
    bool writeSources() const;

private:
    bool addData (const juce::String& fileName, const juce::MemoryBlock& data);

    struct Entry
    {
        juce::String symbol;
        juce::File file;
        juce::int64 size;
    };

    juce::File folder;
    juce::Array<Entry> entries;
};
