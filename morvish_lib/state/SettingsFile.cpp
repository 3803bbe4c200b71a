/*
 * Fetches the skin name from a settings file; an attribute that is present but empty yields an
 * empty string.
 */
#include "state/SettingsFile.h"

#include "state/SafeXmlParser.h"

namespace morvish
{
std::optional<juce::String> SettingsFile::readSkinName (const juce::File& file)
{
    if (auto settings = SafeXmlParser::parseFile (file))
        if (settings->hasAttribute ("SkinName"))
            return settings->getStringAttribute ("SkinName");

    return std::nullopt;
}

}   // namespace morvish
