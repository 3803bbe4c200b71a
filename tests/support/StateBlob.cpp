/*
 * Builds, reads and checks framed state blobs. The readers guard their offsets by jassert at most,
 * so they need a block already known to hold a frame, while isFramedBlob tests the size before it
 * reads anything.
 */
#include "support/StateBlob.h"

#include <cstring>

namespace tarvo::test
{
juce::MemoryBlock blobOf (const juce::String& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // The length leaves this byte out: "abc" gives a length of 3 and a blob of 3 + 9 = 12 bytes.
    out.writeByte (0);
    return blob;
}

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

juce::uint32 lengthField (const juce::MemoryBlock& blob) { return littleEndianAt (blob, 4); }

juce::String documentText (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) lengthField (blob));
}

bool isFramedBlob (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    // The size test must come first: it keeps the reads in range and the subtraction from wrapping
    // below zero.
    return size >= blobFrameSize && std::memcmp (bytes, "VC2!", 4) == 0 &&
           juce::ByteOrder::littleEndianInt (bytes + 4) == size - blobFrameSize && bytes[size - 1] == 0;
}

juce::MemoryBlock componentStateIn (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    // The host's document is framed the same way; if it does not parse or lacks the element, the
    // block stays empty.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

juce::uint32 bigEndianAt (const juce::MemoryBlock& block, size_t offset)
{
    jassert (offset + 4 <= block.getSize());
    return juce::ByteOrder::bigEndianInt (static_cast<const char*> (block.getData()) + offset);
}

juce::uint32 littleEndianAt (const juce::MemoryBlock& block, size_t offset)
{
    jassert (offset + 4 <= block.getSize());
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
}

}   // namespace tarvo::test
