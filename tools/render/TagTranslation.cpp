/*
 * Translates tags in both directions through one table, searched from the top, so the order of its
 * rows settles ties. toVorbisComments() follows the table's order and accepts alias ids;
 * toWavInfo() follows the order of the comments.
 */
#include "TagTranslation.h"

namespace
{
struct Tag
{
    const char* vorbis;
    const char* info;
};

// ffmpeg, sox and the common tag editors use these pairs; IPRT is ffmpeg's older id for the track.
const Tag tags[] = {
    { "TITLE", "INAM" },    { "ARTIST", "IART" },      { "ALBUM", "IPRD" },       { "DATE", "ICRD" },
    { "GENRE", "IGNR" },    { "TRACKNUMBER", "ITRK" }, { "COPYRIGHT", "ICOP" },   { "COMMENT", "ICMT" },
    { "LANGUAGE", "ILNG" }, { "ENCODED-BY", "ITCH" },  { "TRACKNUMBER", "IPRT" },
};

const std::pair<const char*, const char*> aliases[] = { { "CMNT", "ICMT" }, { "GENR", "IGNR" }, { "TRCK", "ITRK" } };
}   // namespace

juce::String TagTranslation::standardInfoId (const juce::String& id)
{
    // Ids not listed as an alias come back unchanged, so this can be applied to any id.
    for (const auto& [alias, standard] : aliases)
        if (id == alias)
            return standard;
    return id;
}

juce::StringArray TagTranslation::toVorbisComments (const std::vector<std::pair<juce::String, juce::String>>& info)
{
    // In the table's order, whatever order the file keeps its items in.
    juce::StringArray comments, names;
    // TRACKNUMBER has two rows, and names lets it out only once: with ITRK "4" and IPRT "3" in a
    // file, the ITRK row comes first and the result is TRACKNUMBER=4.
    for (const auto& tag : tags)
        for (const auto& [id, value] : info)
            if (standardInfoId (id) == tag.info && value.isNotEmpty() && ! names.contains (tag.vorbis))
            {
                names.add (tag.vorbis);
                comments.add (juce::String (tag.vorbis) + "=" + value);
                break;
            }
    return comments;
}

std::vector<std::pair<juce::String, juce::String>> TagTranslation::toWavInfo (const juce::StringArray& vorbisComments)
{
    std::vector<std::pair<juce::String, juce::String>> info;
    juce::StringArray ids;
    for (const auto& comment : vorbisComments)
    {
        // Vorbis names ignore case, hence the upper case. Splitting at the first "=" keeps later
        // ones in the value: "comment=a=b" gives COMMENT and "a=b". Without any "=" the value is
        // empty and the comment is skipped.
        const auto name = comment.upToFirstOccurrenceOf ("=", false, false).toUpperCase();
        const auto value = comment.fromFirstOccurrenceOf ("=", false, false);
        for (const auto& tag : tags)
            if (name == tag.vorbis && value.isNotEmpty() && ! ids.contains (tag.info))
            {
                ids.add (tag.info);
                info.emplace_back (tag.info, value);
                // Without this, a single TRACKNUMBER comment would go on to fill the IPRT row as
                // well as ITRK.
                break;
            }
    }
    return info;
}
