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
        /** "width" and "height" read as the state document reads integers, when present. */
        std::optional<int> width, height;
        /** "scale" read as the state document reads reals, when present; not a number when the text
            gives no finite value. */
        std::optional<double> scale;
    };

    /** The file's attributes, or nothing when it is missing, too large or no document the safe parser
        accepts. */
    static std::optional<Contents> read (const juce::File& file);
};

}   // namespace morvish
