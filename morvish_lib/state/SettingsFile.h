#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace morvish
{
/** Reading "Settings.txt", the installation's settings beside the product's other files. */
class SettingsFile
{
public:
    /** The "SkinName" attribute of the file's root element (any tag), or nothing when the file is missing,
        is no document the safe parser accepts, or lacks the attribute. */
    static std::optional<juce::String> readSkinName (const juce::File& file);
};

}   // namespace morvish
