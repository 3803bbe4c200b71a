#include "TagTranslation.h"

namespace
{
struct Tag
{
    const char* vorbis;
    const char* info;
};

const Tag tags[] = {
    { "TITLE", juce::WavAudioFormat::riffInfoTitle },
    { "ARTIST", juce::WavAudioFormat::riffInfoArtist },
    { "ALBUM", juce::WavAudioFormat::riffInfoProductName },
    { "DATE", juce::WavAudioFormat::riffInfoDateCreated },
    { "GENRE", juce::WavAudioFormat::riffInfoGenre },
    { "TRACKNUMBER", juce::WavAudioFormat::riffInfoTrackNumber },
    { "COPYRIGHT", juce::WavAudioFormat::riffInfoCopyright },
    { "COMMENT", juce::WavAudioFormat::riffInfoComment },
};
}   // namespace

juce::StringArray TagTranslation::toVorbisComments (const juce::StringPairArray& wavMetadata)
{
    juce::StringArray comments;
    for (const auto& tag : tags)
        if (const auto value = wavMetadata.getValue (tag.info, {}); value.isNotEmpty())
            comments.add (juce::String (tag.vorbis) + "=" + value);
    return comments;
}

juce::StringPairArray TagTranslation::toWavInfo (const juce::StringArray& vorbisComments)
{
    juce::StringPairArray info;
    for (const auto& comment : vorbisComments)
    {
        const auto name = comment.upToFirstOccurrenceOf ("=", false, false).toUpperCase();
        const auto value = comment.fromFirstOccurrenceOf ("=", false, false);
        for (const auto& tag : tags)
            if (name == tag.vorbis && value.isNotEmpty() && ! info.containsKey (tag.info))
                info.set (tag.info, value);
    }
    return info;
}
