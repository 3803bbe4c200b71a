#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace morvish
{
/** Reading "GUISize.txt", the editor's last size. Only what the file says: the editor decides what a
    value means and which values it can use. */
class SizeFile
{
public:
    /** A real size file is a few dozen bytes; anything larger is not read at all. */
    static constexpr juce::int64 maximumBytes = 64 * 1024;

    struct Contents
    {
        /** The leading integer of "width" and "height" (leadingInteger), when present. */
        std::optional<int> width, height;
        /** "scale" read with String::getDoubleValue, when present; may be any double. */
        std::optional<double> scale;
    };

    /** The file's attributes, or nothing when it is missing, too large or no document the safe parser
        accepts. */
    static std::optional<Contents> read (const juce::File& file);

    /** The leading decimal integer of the text, like String::getIntValue, but saturating instead of
        overflowing on a long run of digits. */
    static int leadingInteger (const juce::String& text);
};

}   // namespace morvish
