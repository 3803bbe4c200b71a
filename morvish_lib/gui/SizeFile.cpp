/*
 * Takes each size attribute by itself, so one that is absent stays unset while the others are
 * still read.
 */
#include "gui/SizeFile.h"

#include "state/SafeXmlParser.h"
#include "state/StateText.h"

#include <limits>

namespace morvish
{
std::optional<SizeFile::Contents> SizeFile::read (const juce::File& file)
{
    // Tested before parsing, so a larger file never reaches the XML parser; one of exactly 65536
    // bytes still does.
    if (! file.existsAsFile() || file.getSize() > maximumBytes)
        return std::nullopt;

    const auto xml = SafeXmlParser::parseFile (file);
    if (xml == nullptr)
        return std::nullopt;

    Contents contents;
    if (xml->hasAttribute ("width"))
        contents.width = readIntAttribute (*xml, "width", 0);
    if (xml->hasAttribute ("height"))
        contents.height = readIntAttribute (*xml, "height", 0);
    if (xml->hasAttribute ("scale"))
        contents.scale = readRealAttribute (*xml, "scale", std::numeric_limits<double>::quiet_NaN());
    return contents;
}

}   // namespace morvish
