// What the renderer does with the chunks around the audio: damaged ones dropped with a warning, never
// trusted; AIFF damage refused; the metadata carried, checked with other programs' readers.
#if defined(TARVO_RENDER_EXE)

#include "tools/RendererFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace tarvo::test;

namespace
{
juce::MemoryBlock le32 (juce::uint32 value)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) value);
    return out.getMemoryBlock();
}

juce::MemoryBlock join (std::initializer_list<juce::MemoryBlock> blocks)
{
    juce::MemoryBlock all;
    for (const auto& block : blocks)
        all.append (block.getData(), block.getSize());
    return all;
}

juce::MemoryBlock zeros (size_t size)
{
    juce::MemoryBlock block (size, true);
    return block;
}

/** The ids of a RIFF file's top-level chunks, in order, as this test reads them. */
juce::StringArray riffChunkIds (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* p = static_cast<const juce::uint8*> (bytes.getData());
    juce::StringArray ids;
    for (size_t offset = 12; offset + 8 <= bytes.getSize();)
    {
        ids.add (juce::String (juce::CharPointer_ASCII ((const char*) p + offset), 4));
        const auto size = (size_t) juce::ByteOrder::littleEndianInt (p + offset + 4);
        offset += 8 + size + (size & 1);
    }
    return ids;
}

juce::MemoryBlock riffChunkBody (const juce::File& file, const juce::String& id)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* p = static_cast<const juce::uint8*> (bytes.getData());
    for (size_t offset = 12; offset + 8 <= bytes.getSize();)
    {
        const auto size = (size_t) juce::ByteOrder::littleEndianInt (p + offset + 4);
        if (juce::String (juce::CharPointer_ASCII ((const char*) p + offset), 4) == id &&
            offset + 8 + size <= bytes.getSize())
            return { p + offset + 8, size };
        offset += 8 + size + (size & 1);
    }
    return {};
}

bool contains (const juce::MemoryBlock& block, const char* text)
{
    const auto* begin = static_cast<const char*> (block.getData());
    const auto* end = begin + block.getSize();
    return std::search (begin, end, text, text + std::strlen (text)) != end;
}

juce::MemoryBlock infoList (std::initializer_list<std::pair<const char*, const char*>> items)
{
    juce::MemoryOutputStream list;
    list.write ("INFO", 4);
    for (const auto& [id, value] : items)
        list << chunk (id, join ({ textBlock (value), zeros (1) }));
    return chunk ("LIST", list.getMemoryBlock());
}

//==============================================================================
struct ChunkCase
{
    const char* name;
    std::function<juce::MemoryBlock()> chunks;   // after the data chunk
    const char* warning;
};

void PrintTo (const ChunkCase& c, std::ostream* os) { *os << c.name; }

class RendererDropsDamagedChunks : public ::testing::TestWithParam<ChunkCase>
{
};

TEST_P (RendererDropsDamagedChunks, WithAWarningAndKeepsTheRest)
{
    const auto& c = GetParam();
    RendererFolder folder;
    auto wav = WavBytes{};
    wav.chunksAfterData = join ({ infoList ({ { "INAM", "Kept" } }), c.chunks() });
    const auto signal = makeSignal (1, 3000, 44100.0);
    const auto input = folder.work.getChildFile ("in.wav");
    wav.write (input, signal);

    const auto outcome = folder.run ({ "in.wav", "--bypass", "-b", "16", "-o", "out.wav" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ (outcome.err,
               "tarvo-render: warning: " + input.getFullPathName() + ": " + c.warning + "; left out of the output\n");
    const auto output = folder.work.getChildFile ("out.wav");
    EXPECT_LT (output.getSize(), input.getSize() + 100) << "nothing invented";
    EXPECT_EQ (riffChunkIds (output), juce::StringArray ({ "JUNK", "fmt ", "data", "LIST" }))
        << riffChunkIds (output).joinIntoString (" ");
    EXPECT_EQ (firstMismatch (readAudio (output).buffer, wav.decoded (signal), 0.0f, false), -1);
    EXPECT_TRUE (runTool ({ "ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of", "csv=p=0",
                            output.getFullPathName() })
                     .out.trim() == "Kept");
    EXPECT_EQ (listAll (folder.work), juce::StringArray ({ "in.wav", "out.wav" }));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, RendererDropsDamagedChunks, ::testing::Values (
    ChunkCase { "CueClaimingTwoBillionPoints",
                [] { return chunk ("cue ", join ({ le32 (0x7fffffffu), zeros (24) })); },
                "its cue chunk claims 2147483647 points, its 28 bytes hold 1" },
    ChunkCase { "CueClaimingAMillionPoints",
                [] { return chunk ("cue ", join ({ le32 (1000000u), zeros (48) })); },
                "its cue chunk claims 1000000 points, its 52 bytes hold 2" },
    ChunkCase { "BextClaimingFourGigabytes",
                [] { return chunk ("bext", zeros (700), false, 0xfffffff0u); },
                "its bext chunk claims 4294967280 bytes, the file holds 700" },
    ChunkCase { "BextTooShort",
                [] { return chunk ("bext", zeros (100)); },
                "its bext chunk of 100 bytes is shorter than 602" },
    ChunkCase { "InfoItemBeyondItsList",
                [] { return chunk ("LIST", join ({ textBlock ("INFO"), textBlock ("IART"), le32 (5000), textBlock ("abc") })); },
                "its INFO item IART claims 5000 bytes, the list holds 3" },
    ChunkCase { "CuePointBeyondTheEnd",
                [] { return chunk ("cue ", join ({ le32 (1), le32 (1), le32 (999999), textBlock ("data"), zeros (8), le32 (999999) })); },
                "1 cue points beyond the end of its audio" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
// clang-format on
//==============================================================================
/** The format tags as ffprobe names them, "name=value" each, sorted; encoder left out (each writer names itself). */
juce::StringArray probeTags (const juce::File& file)
{
    auto lines = juce::StringArray::fromLines (runTool ({ "ffprobe", "-v", "error", "-show_entries", "format_tags",
                                                          "-of", "flat=s=_", file.getFullPathName() })
                                                   .out.trim());
    juce::StringArray tags;
    for (const auto& line : lines)
    {
        const auto name =
            line.fromFirstOccurrenceOf ("format_tags_", false, false).upToFirstOccurrenceOf ("=", false, false);
        if (name.isNotEmpty() && ! name.equalsIgnoreCase ("encoder"))
            tags.add (name.toLowerCase() + "=" + line.fromFirstOccurrenceOf ("=", false, false).unquoted());
    }
    tags.sort (false);
    return tags;
}

juce::StringArray flacTags (const juce::File& file)
{
    auto tags = juce::StringArray::fromLines (
        runTool ({ "metaflac", "--export-tags-to=-", file.getFullPathName() }).out.trim());
    tags.removeEmptyStrings();
    tags.sort (false);
    return tags;
}

int countFlacBlocks (const juce::File& file, const juce::String& type)
{
    const auto lines = juce::StringArray::fromLines (runTool ({ "metaflac", "--list", file.getFullPathName() }).out);
    int count = 0;
    for (const auto& line : lines)
        count += line.trim().startsWith ("type: ") && line.contains ("(" + type + ")") ? 1 : 0;
    return count;
}

TEST (RendererMetadata, CommonTagsFromFfmpegSurviveWavAndFlac)
{
    RendererFolder folder;
    const auto input = folder.work.getChildFile ("ff.wav");
    const auto made = runTool ({ "ffmpeg",
                                 "-v",
                                 "error",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "sine=d=0.2",
                                 "-metadata",
                                 "title=Odd Title",
                                 "-metadata",
                                 "artist=Artist",
                                 "-metadata",
                                 "album=The Album",
                                 "-metadata",
                                 "date=2024",
                                 "-metadata",
                                 "genre=Jazz",
                                 "-metadata",
                                 "track=3",
                                 "-metadata",
                                 "copyright=(c) Us",
                                 "-metadata",
                                 "comment=Odd comment",
                                 input.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0);
    const juce::StringArray expected{ "album=The Album", "artist=Artist", "comment=Odd comment", "copyright=(c) Us",
                                      "date=2024",       "genre=Jazz",    "title=Odd Title",     "track=3" };
    ASSERT_EQ (probeTags (input), expected) << probeTags (input).joinIntoString ("; ");

    for (const auto* name : { "out.wav", "out.flac" })
    {
        SCOPED_TRACE (name);
        const auto outcome = folder.run ({ "ff.wav", "-o", name });
        ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ (probeTags (folder.work.getChildFile (name)), expected)
            << probeTags (folder.work.getChildFile (name)).joinIntoString ("; ");
    }
    const auto flac = folder.work.getChildFile ("out.flac");
    EXPECT_EQ (flacTags (flac),
               juce::StringArray ({ "ALBUM=The Album", "ARTIST=Artist", "COMMENT=Odd comment", "COPYRIGHT=(c) Us",
                                    "DATE=2024", "GENRE=Jazz", "TITLE=Odd Title", "TRACKNUMBER=3" }))
        << flacTags (flac).joinIntoString ("; ");
    EXPECT_EQ (countFlacBlocks (flac, "VORBIS_COMMENT"), 1);

    // And back from FLAC to WAV, under the standard INFO ids.
    const auto outcome = folder.run ({ "out.flac", "-o", "back.wav" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ (probeTags (folder.work.getChildFile ("back.wav")), expected);
    const auto list = riffChunkBody (folder.work.getChildFile ("back.wav"), "LIST");
    for (const auto* id : { "ICMT", "IGNR", "ITRK" })
        EXPECT_TRUE (contains (list, id)) << id;
}
}   // namespace

#endif
