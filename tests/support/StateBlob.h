#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

namespace tarvo::test
{
/** The processor's state blob is copyXmlToBinary's frame: "VC2!", the text's length in 32 bits little-endian,
    the text, a zero byte. */
constexpr size_t blobFrameSize = 9;

/** Frames text the way copyXmlToBinary does, without checking that it is XML. */
juce::MemoryBlock blobOf (const juce::String& text);
/** What the processor gives a host that saves it. */
juce::MemoryBlock stateOf (juce::AudioProcessor& processor);
/** The length field of a framed blob (at least 8 bytes). */
juce::uint32 lengthField (const juce::MemoryBlock& blob);
/** The text a framed blob's length field covers. */
juce::String documentText (const juce::MemoryBlock& blob);
/** Whether the bytes are exactly one frame: the magic, a length that covers all but the frame, the zero byte. */
bool isFramedBlob (const void* data, size_t size);

/** JUCE's VST3 wrapper saves its component state as a "VstW" header of 16 bytes, then a VST2 "CcnK"/"FBCh"
    bank whose 160 header bytes are followed by the chunk: the plug-in's own blob, then JUCE's private data. */
constexpr size_t vst3WrapperHeaderSize = 16;
constexpr size_t vst2BankHeaderSize = 160;

/** The component state inside the document a JUCE host saves for a VST3 ("VST3PluginState", the component's
    state in base 64 under "IComponent"); empty when there is none. */
juce::MemoryBlock componentStateIn (const juce::MemoryBlock& hostState);

juce::uint32 bigEndianAt (const juce::MemoryBlock& block, size_t offset);
juce::uint32 littleEndianAt (const juce::MemoryBlock& block, size_t offset);
/** Four characters as the big-endian number that bank headers hold. */
inline juce::uint32 fourCharacters (const char* text) { return juce::ByteOrder::bigEndianInt (text); }

}   // namespace tarvo::test
