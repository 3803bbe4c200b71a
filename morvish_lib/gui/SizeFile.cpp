#include "gui/SizeFile.h"

#include "state/SafeXmlParser.h"

#include <limits>

namespace morvish
{
std::optional<SizeFile::Contents> SizeFile::read (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maximumBytes)
        return std::nullopt;

    const auto xml = SafeXmlParser::parseFile (file);
    if (xml == nullptr)
        return std::nullopt;

    Contents contents;
    if (xml->hasAttribute ("width"))
        contents.width = leadingInteger (xml->getStringAttribute ("width"));
    if (xml->hasAttribute ("height"))
        contents.height = leadingInteger (xml->getStringAttribute ("height"));
    if (xml->hasAttribute ("scale"))
        contents.scale = xml->getStringAttribute ("scale").getDoubleValue();
    return contents;
}

int SizeFile::leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    juce::int64 value = 0;
    while (p.isDigit())
    {
        value = juce::jmin ((juce::int64) std::numeric_limits<int>::max(), value * 10 + (*p - '0'));
        ++p;
    }
    return (int) (negative ? -value : value);
}

}   // namespace morvish
