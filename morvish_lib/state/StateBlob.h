#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace morvish
{
/** The host state blob as copyXmlToBinary lays it out: "VC2!", a little-endian length, the document's
    UTF-8 text and a zero byte. Reading needs nothing but this class and the safe parser. */
class StateBlob
{
public:
    /** "VC2!" read as a little-endian integer. */
    static constexpr juce::uint32 magic = 0x21324356;

    /** The document inside the blob, or null when there is none or it is not safe to parse. Reads no byte
        outside [data, data + sizeInBytes). */
    static std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes);
};

}   // namespace morvish
