#include "state/StateBlob.h"

#include "state/SafeXmlParser.h"

namespace morvish
{
std::unique_ptr<juce::XmlElement> StateBlob::parse (const void* data, int sizeInBytes)
{
    // The layout of copyXmlToBinary; getXmlFromBinary itself hands the host's bytes to the recursive parser
    // unchecked and lets the UTF-8 decoder read past their end.
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    return SafeXmlParser::parseUTF8 (bytes + 8, (size_t) juce::jmin (sizeInBytes - 8, length));
}

}   // namespace morvish
