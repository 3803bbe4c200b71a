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
// writeInt stores the low byte first, as RIFF wants. The cast keeps the bit pattern, so values
// above 0x7fffffff work too.
juce::MemoryBlock le32 (juce::uint32 value)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) value);
    return out.getMemoryBlock();
}

// Appends the blocks back to back with no padding between them; chunk() is what adds the pad byte
// after an odd body.
juce::MemoryBlock join (std::initializer_list<juce::MemoryBlock> blocks)
{
    juce::MemoryBlock all;
    for (const auto& block : blocks)
        all.append (block.getData(), block.getSize());
    return all;
}

// The second constructor argument clears the memory; without it the contents would be undefined
// and the files would differ between runs.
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
    // Starts at 12 to skip "RIFF", the size and "WAVE". A step is the 8-byte header, the body and
    // a pad byte when the size is odd: a body of 617 bytes moves the offset by 626. A chunk that
    // claims more than the file holds still has its id listed, and then the walk ends.
    for (size_t offset = 12; offset + 8 <= bytes.getSize();)
    {
        ids.add (juce::String (juce::CharPointer_ASCII ((const char*) p + offset), 4));
        const auto size = (size_t) juce::ByteOrder::littleEndianInt (p + offset + 4);
        offset += 8 + size + (size & 1);
    }
    return ids;
}

// Returns the body of the first chunk with this id that lies wholly inside the file, without its
// pad byte, or an empty block when there is none. It walks the file in the same steps as
// riffChunkIds.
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

// Searches raw bytes, so zeros inside the block do not end the search as they would with a C
// string function. The terminator of text is not part of the match.
bool contains (const juce::MemoryBlock& block, const char* text)
{
    const auto* begin = static_cast<const char*> (block.getData());
    const auto* end = begin + block.getSize();
    return std::search (begin, end, text, text + std::strlen (text)) != end;
}

// Builds a LIST chunk of type INFO. Values are stored with a terminating zero that counts in the
// item's size: "Kept" gives a size of 5, then one pad byte, so the item takes 14 bytes and the
// list body 18.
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
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold
    // nothing but letters, digits and underscores.
    const char* name;
    std::function<juce::MemoryBlock()> chunks;   // after the data chunk
    // Just the middle of the message: the test puts the program name and input path before it and
    // "; left out of the output" after it.
    const char* warning;
};

// GoogleTest finds this by argument lookup when it reports a case; otherwise it would print the
// struct's raw bytes.
void PrintTo (const ChunkCase& c, std::ostream* os) { *os << c.name; }

class RendererDropsDamagedChunks : public ::testing::TestWithParam<ChunkCase>
{
};

// The damaged chunk must vanish while the audio and the intact title survive. The numbers in the
// cue warnings follow from the layout, a 4-byte count and then 24 bytes per point: a 28-byte body
// holds (28 - 4) / 24 = 1 point, a 52-byte body holds 2. The cue point at 999999 has a well-formed
// chunk and fails because the audio has 3000 frames.
TEST_P (RendererDropsDamagedChunks, WithAWarningAndKeepsTheRest)
{
    const auto& c = GetParam();
    RendererFolder folder;
    auto wav = WavBytes{};
    // The intact INFO list comes first and the damaged chunk directly after it, so the title shows
    // whether the good data read before the damage is kept.
    wav.chunksAfterData = join ({ infoList ({ { "INAM", "Kept" } }), c.chunks() });
    const auto signal = makeSignal (1, 3000, 44100.0);
    const auto input = folder.work.getChildFile ("in.wav");
    wav.write (input, signal);

    const auto outcome = folder.run ({ "in.wav", "--bypass", "-b", "16", "-o", "out.wav" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    // Compares the whole of standard error, so a second warning or a different wording fails as
    // well.
    EXPECT_EQ (outcome.err,
               "tarvo-render: warning: " + input.getFullPathName() + ": " + c.warning + "; left out of the output\n");
    const auto output = folder.work.getChildFile ("out.wav");
    // The claims reach 4294967280 bytes. An output padded out to a claimed size would exceed this
    // bound at once.
    EXPECT_LT (output.getSize(), input.getSize() + 100) << "nothing invented";
    // One LIST is expected even where the damaged chunk is itself a LIST, so that one must be gone
    // and not copied along.
    EXPECT_EQ (riffChunkIds (output), juce::StringArray ({ "JUNK", "fmt ", "data", "LIST" }))
        << riffChunkIds (output).joinIntoString (" ");
    // With bypass and 16-bit output the samples must come through exactly, hence a tolerance of
    // zero against decoded(), which is the signal after the input file's own rounding.
    EXPECT_EQ (firstMismatch (readAudio (output).buffer, wav.decoded (signal), 0.0f, false), -1);
    EXPECT_TRUE (runTool ({ "ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of", "csv=p=0",
                            output.getFullPathName() })
                     .out.trim() == "Kept");
    // Also shows that no temporary file stays behind in the folder.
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
    // The flat format prints one tag per line, such as format_tags_title="Odd Title", which the
    // loop turns into title=Odd Title.
    auto lines = juce::StringArray::fromLines (runTool ({ "ffprobe", "-v", "error", "-show_entries", "format_tags",
                                                          "-of", "flat=s=_", file.getFullPathName() })
                                                   .out.trim());
    juce::StringArray tags;
    for (const auto& line : lines)
    {
        // A line without the prefix gives an empty name and is skipped below.
        const auto name =
            line.fromFirstOccurrenceOf ("format_tags_", false, false).upToFirstOccurrenceOf ("=", false, false);
        // Names are lower-cased because FLAC stores them in capitals here and WAV does not, and
        // one expected list serves both. The value starts after the first equals sign, so a value
        // that contains another one stays whole.
        if (name.isNotEmpty() && ! name.equalsIgnoreCase ("encoder"))
            tags.add (name.toLowerCase() + "=" + line.fromFirstOccurrenceOf ("=", false, false).unquoted());
    }
    // Sorted so that the order in which a file stores its tags does not matter.
    tags.sort (false);
    return tags;
}

// Unlike probeTags this keeps the names as the FLAC file spells them, so it can tell TRACKNUMBER
// from the name ffprobe shows for it.
juce::StringArray flacTags (const juce::File& file)
{
    auto tags = juce::StringArray::fromLines (
        runTool ({ "metaflac", "--export-tags-to=-", file.getFullPathName() }).out.trim());
    tags.removeEmptyStrings();
    tags.sort (false);
    return tags;
}

// Counts lines such as "type: 4 (VORBIS_COMMENT)" in the listing. A picture block prints a second
// line that starts with "type: " for the kind of picture, so the block name in brackets must match
// too.
int countFlacBlocks (const juce::File& file, const juce::String& type)
{
    const auto lines = juce::StringArray::fromLines (runTool ({ "metaflac", "--list", file.getFullPathName() }).out);
    int count = 0;
    for (const auto& line : lines)
        count += line.trim().startsWith ("type: ") && line.contains ("(" + type + ")") ? 1 : 0;
    return count;
}

// Sends eight tags from a file made by ffmpeg through WAV to WAV, WAV to FLAC and then FLAC back
// to WAV, and compares the full list after every step, so a lost, changed or added tag fails.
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
    // Checks the input first: if ffmpeg did not write a tag, the test stops here and the renderer
    // is not blamed for it.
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
    // A FLAC file may hold just one such block, so the tags must be merged into it and not added
    // as a second block.
    EXPECT_EQ (countFlacBlocks (flac, "VORBIS_COMMENT"), 1);

    // And back from FLAC to WAV, under the standard INFO ids.
    const auto outcome = folder.run ({ "out.flac", "-o", "back.wav" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ (probeTags (folder.work.getChildFile ("back.wav")), expected);
    // ffprobe's tag names do not reveal which chunk ids hold the values, so three ids are looked
    // up in the raw list.
    const auto list = riffChunkBody (folder.work.getChildFile ("back.wav"), "LIST");
    for (const auto* id : { "ICMT", "IGNR", "ITRK" })
        EXPECT_TRUE (contains (list, id)) << id;
}
TEST (RendererMetadata, AiffTextChunksBecomeCommonTags)
{
    RendererFolder folder;
    AiffBytes aiff;
    aiff.chunksAfterSound =
        join ({ chunk ("NAME", textBlock ("A Name"), true), chunk ("AUTH", textBlock ("Author"), true),
                chunk ("ANNO", textBlock ("Odd note"), true), chunk ("(c) ", textBlock ("2024 Us"), true) });
    aiff.write (folder.work.getChildFile ("in.aiff"), makeSignal (1, 3000, 44100.0));

    ASSERT_EQ (folder.run ({ "in.aiff", "-o", "out.flac" }).exitCode, 0);
    EXPECT_EQ (flacTags (folder.work.getChildFile ("out.flac")),
               juce::StringArray ({ "ARTIST=Author", "COMMENT=Odd note", "COPYRIGHT=2024 Us", "TITLE=A Name" }));
    // The same input again as WAV, where the tags pass through INFO items instead of FLAC
    // comments.
    ASSERT_EQ (folder.run ({ "in.aiff", "-o", "out.wav" }).exitCode, 0);
    EXPECT_EQ (probeTags (folder.work.getChildFile ("out.wav")),
               juce::StringArray ({ "artist=Author", "comment=Odd note", "copyright=2024 Us", "title=A Name" }));
}

// The input already has a comment block and a picture block, so the counts of one show that the
// renderer neither drops them nor writes them twice.
TEST (RendererMetadata, FlacPicturesAndCommentsStayInOneBlockEach)
{
    RendererFolder folder;
    const auto input = folder.work.getChildFile ("in.flac");
    writeAudio (input, makeSignal (2, 3000, 44100.0), 44100.0, 16);
    juce::Image image (juce::Image::RGB, 8, 6, true);
    image.setPixelAt (3, 2, juce::Colours::orange);
    // Kept in scratch, away from the work folder the renderer runs in.
    const auto png = folder.scratch.getChildFile ("cover.png");
    {
        juce::FileOutputStream stream (png);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }
    // The empty fields between the bars leave the MIME type and dimensions to metaflac, which
    // takes them from the PNG. The listing at the end must show the same values: image/png, 8 by
    // 6.
    ASSERT_EQ (runTool ({ "metaflac", "--set-tag=TITLE=Cover",
                          "--import-picture-from=3||Front||" + png.getFullPathName(), input.getFullPathName() })
                   .exitCode,
               0);

    ASSERT_EQ (folder.run ({ "in.flac", "-a", "0.3", "-o", "out.flac" }).exitCode, 0);
    const auto output = folder.work.getChildFile ("out.flac");
    EXPECT_EQ (countFlacBlocks (output, "VORBIS_COMMENT"), 1);
    EXPECT_EQ (countFlacBlocks (output, "PICTURE"), 1);
    EXPECT_EQ (flacTags (output), juce::StringArray ({ "TITLE=Cover" }));
    const auto exported = folder.scratch.getChildFile ("exported.png");
    ASSERT_EQ (runTool ({ "metaflac", "--export-picture-to=" + exported.getFullPathName(), output.getFullPathName() })
                   .exitCode,
               0);
    // Equal bytes mean that the picture was carried over as it was and not encoded again.
    juce::MemoryBlock a, b;
    ASSERT_TRUE (png.loadFileAsData (a));
    ASSERT_TRUE (exported.loadFileAsData (b));
    EXPECT_TRUE (a == b);
    const auto listing = runTool ({ "metaflac", "--list", "--block-type=PICTURE", output.getFullPathName() }).out;
    EXPECT_TRUE (listing.contains ("description: Front") && listing.contains ("MIME type: image/png") &&
                 listing.contains ("width: 8") && listing.contains ("height: 6"))
        << listing;
}

// Writes a bext, an iXML, a cue and a label chunk by hand and expects them back after processing,
// the first two byte for byte and the cue data through a reader. The bext fields add up to 256 +
// 32 + 32 + 10 + 8 + 8 + 2 + 254 = 602 bytes, the shortest body the renderer accepts, before 15
// bytes of coding history.
TEST (RendererMetadata, BextIxmlCuePointsAndLabelsCarriedToWav)
{
    RendererFolder folder;
    juce::MemoryOutputStream bext;
    // Writes text at the start of a zero-filled field of fixed width. The date and time fill their
    // fields completely and so have no terminator.
    const auto field = [&bext] (const char* text, size_t size)
    {
        juce::MemoryBlock block (size, true);
        block.copyFrom (text, 0, std::strlen (text));
        bext << block;
    };
    field ("Room mics", 256);
    field ("Tarvo", 32);
    field ("REF-1", 32);
    field ("2024-05-06", 10);
    field ("07:08:09", 8);
    bext.writeInt64 (96000);   // time reference
    bext.writeShort (1);
    // Fills the fixed part up to 602 bytes; with a different count the history text would begin at
    // the wrong offset.
    bext << zeros (64 + 10 + 180);
    bext.write ("A=PCM,F=44100\r\n", 15);   // odd: padded

    const juce::String ixml ("<?xml version=\"1.0\"?><BWFXML><PROJECT>Take</PROJECT></BWFXML>");
    juce::MemoryOutputStream cue;
    cue.writeInt (2);
    // Six 4-byte fields make one 24-byte point. Both positions lie inside the 3000 frames, so
    // neither point counts as beyond the end of the audio.
    for (const auto& [id, position] : { std::pair<int, int> (1, 100), std::pair<int, int> (2, 2500) })
    {
        cue.writeInt (id);
        cue.writeInt (position);
        cue.write ("data", 4);
        cue.writeInt (0);
        cue.writeInt (0);
        // The position is stored in the second field and again in this last one, so a reader finds
        // the same value in either.
        cue.writeInt (position);
    }
    juce::MemoryOutputStream adtl;
    adtl.write ("adtl", 4);
    // The leading number ties the label to the cue point with that id. "Chorus" gives a body of 4
    // + 6 + 1 = 11 bytes, so this list also contains a padded chunk.
    adtl << chunk ("labl", join ({ le32 (1), textBlock ("Verse"), zeros (1) }));
    adtl << chunk ("labl", join ({ le32 (2), textBlock ("Chorus"), zeros (1) }));

    WavBytes wav;
    // Chunks are placed on both sides of the data chunk, so a reader that stopped at the audio
    // would miss the cue points and labels.
    wav.chunksBeforeData = join ({ chunk ("bext", bext.getMemoryBlock()), chunk ("iXML", textBlock (ixml)) });
    wav.chunksAfterData = join ({ chunk ("cue ", cue.getMemoryBlock()), chunk ("LIST", adtl.getMemoryBlock()) });
    wav.write (folder.work.getChildFile ("in.wav"), makeSignal (1, 3000, 44100.0));

    // Runs once without and once with --tail, because a longer output must not move the cue
    // points. Both runs write out.wav, so the second one has to replace the file from the first.
    for (const auto* tail : { "", "--tail" })
    {
        SCOPED_TRACE (tail);
        juce::StringArray arguments{ "in.wav", "-a", "0.5", "-o", "out.wav" };
        if (juce::String (tail).isNotEmpty())
            arguments.add (tail);
        const auto outcome = folder.run (arguments);
        ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
        const auto output = folder.work.getChildFile ("out.wav");

        const auto tags = probeTags (output);
        // These are the names under which ffprobe shows the bext fields; the description, for
        // instance, appears as the comment.
        for (const auto* expected : { "comment=Room mics", "encoded_by=Tarvo", "originator_reference=REF-1",
                                      "date=2024-05-06", "creation_time=07:08:09", "time_reference=96000" })
            EXPECT_TRUE (tags.contains (expected)) << expected << " in " << tags.joinIntoString ("; ");
        // Compares all 617 bytes, since riffChunkBody leaves out the pad byte. The chunk must be
        // copied and not rebuilt from its parsed fields.
        EXPECT_TRUE (riffChunkBody (output, "bext") == bext.getMemoryBlock());
        EXPECT_TRUE (riffChunkBody (output, "iXML") == textBlock (ixml));

        // Cue points and labels, as JUCE's reader (which this renderer no longer uses for them) sees them.
        const auto metadata = readAudio (output).metadata;
        EXPECT_EQ (metadata["NumCuePoints"], "2");
        EXPECT_EQ (metadata["Cue0Offset"], "100");
        EXPECT_EQ (metadata["Cue1Offset"], "2500");
        EXPECT_EQ (metadata["NumCueLabels"], "2");
        EXPECT_EQ (metadata["CueLabel0Text"], "Verse");
        EXPECT_EQ (metadata["CueLabel1Text"], "Chorus");
        // A tail may add frames but the output must not be shorter than the input.
        EXPECT_GE (readAudio (output).buffer.getNumSamples(), 3000);
    }
}

//==============================================================================
// What ffmpeg writes into AIFC, read as ffmpeg itself decodes it, bit for bit.
TEST (RendererReadsAifc, EveryCompressionFfmpegWrites)
{
    // A new folder for every codec, so no output of an earlier round can be read by mistake.
    for (const auto* codec : { "pcm_mulaw", "pcm_alaw", "pcm_f64be", "pcm_f32be", "pcm_s16le", "pcm_s24be" })
    {
        SCOPED_TRACE (codec);
        RendererFolder folder;
        const auto input = folder.work.getChildFile ("in.aifc");
        ASSERT_EQ (runTool ({ "ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=f=300:d=0.1", "-ac", "2", "-c:a",
                              codec, "-f", "aiff", input.getFullPathName() })
                       .exitCode,
                   0);
        // ffmpeg's own decoding to 32-bit float serves as the expected audio. It is kept in
        // scratch, outside the folder the renderer works in.
        const auto reference = folder.scratch.getChildFile ("reference.wav");
        ASSERT_EQ (runTool ({ "ffmpeg", "-v", "error", "-i", input.getFullPathName(), "-c:a", "pcm_f32le",
                              reference.getFullPathName() })
                       .exitCode,
                   0);

        // Bypass keeps the effect out of the comparison, and 32-bit output avoids rounding to a
        // smaller integer size, so an exact match can be asked for.
        const auto outcome = folder.run ({ "in.aifc", "--bypass", "-b", "32", "-o", "out.wav" });
        ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
        EXPECT_TRUE (outcome.err.isEmpty()) << outcome.err;
        const auto expected = readAudio (reference).buffer;
        const auto output = readAudio (folder.work.getChildFile ("out.wav")).buffer;
        ASSERT_EQ (output.getNumSamples(), expected.getNumSamples());
        // Guards against two silent buffers passing as equal.
        ASSERT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.05f);
        EXPECT_EQ (firstMismatch (output, expected, 0.0f, false), -1);
    }
}

//==============================================================================
struct QuirkCase
{
    // Used as the test's suffix, under the same naming rules as in ChunkCase.
    const char* name;
    // Creates the input at the given path. The file is called in.x, so the format cannot be told
    // from its extension.
    std::function<void (const juce::File& input)> write;
    int frames, channels;
    double sampleRate;
    const char* warning;   // empty: none
};

void PrintTo (const QuirkCase& c, std::ostream* os) { *os << c.name; }

class RendererReadsQuirks : public ::testing::TestWithParam<QuirkCase>
{
};

// Runs files that break or stretch their format and checks the frames, channels and rate of the
// output, which show which header values the renderer believed. The extension says nothing, so the
// input must be recognised by its content.
TEST_P (RendererReadsQuirks, AsOthersReadThem)
{
    const auto& c = GetParam();
    RendererFolder folder;
    const auto input = folder.work.getChildFile ("in.x");
    c.write (input);
    const auto outcome = folder.run ({ "in.x", "--bypass", "-o", "out.wav" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    // An empty warning means that standard error must be completely silent.
    EXPECT_EQ (outcome.err, juce::String (c.warning).isEmpty()
                                ? juce::String()
                                : "tarvo-render: warning: " + input.getFullPathName() + ": " + c.warning + "\n");
    const auto output = readAudio (folder.work.getChildFile ("out.wav"));
    EXPECT_EQ (output.buffer.getNumSamples(), c.frames);
    EXPECT_EQ (output.buffer.getNumChannels(), c.channels);
    EXPECT_EQ (output.sampleRate, c.sampleRate);
}

// The second fmt chunk describes stereo at 48000 Hz while the first describes the mono 44100 Hz
// audio that is really there. Believing the second would change the channels, the rate and the
// frame count, and the case would fail.
void writeTwoFormats (const juce::File& file)
{
    WavBytes wav;
    juce::MemoryOutputStream second;
    second.writeShort (1);
    second.writeShort (2);
    second.writeInt (48000);
    second.writeInt (48000 * 4);
    second.writeShort (4);
    second.writeShort (16);
    wav.chunksBeforeData = chunk ("fmt ", second.getMemoryBlock());
    wav.write (file, makeSignal (1, 2000, 44100.0));
}

// 0xc0000000 is 3221225472 bytes, or 1610612736 frames of 2 bytes, the number in the expected
// warning. It is also above 0x7fffffff, so it would turn negative if held in a signed 32-bit
// integer.
void writeClaimingThreeGigabytes (const juce::File& file)
{
    WavBytes wav;
    wav.dataSize = 0xc0000000u;
    wav.write (file, makeSignal (1, 2000, 44100.0));
}

// FLAC behind an ID3v2.4 tag holding a title, with the tag's footer when asked.
void writeFlacBehindId3 (const juce::File& file, bool footer)
{
    // writeAudio picks the format from the extension, and in.x would give a WAV file. The FLAC is
    // therefore made under its own name, loaded into memory and deleted.
    const auto flac = file.getSiblingFile ("plain.flac");
    writeAudio (flac, makeSignal (2, 3000, 44100.0), 44100.0, 16);
    juce::MemoryBlock audio;
    ASSERT_TRUE (flac.loadFileAsData (audio));
    ASSERT_TRUE (flac.deleteFile());

    // One title frame: a 10-byte header with the body size 6, then an encoding byte and the five
    // letters of "Title", 16 bytes in all.
    juce::MemoryOutputStream frame;
    frame.write ("TIT2", 4);
    frame.writeIntBigEndian (6);
    frame.writeShort (0);
    frame.write ("\x03Title", 6);
    const auto size = (int) frame.getDataSize();
    // The size counts the frame alone, not the header or footer. With 16 bytes of frame the FLAC
    // data starts at byte 26, or at 36 when the footer flag is set; a reader that ignored the flag
    // would look 10 bytes too early. The size fits the last byte because it is below 128.
    const char header[] = { 'I', 'D', '3', 4, 0, (char) (footer ? 0x10 : 0), 0, 0, 0, (char) size };
    juce::MemoryOutputStream out;
    out.write (header, 10);
    out << frame.getMemoryBlock();
    if (footer)
    {
        // Repeats the header's fields under the reversed id, directly between the frame and the
        // audio.
        const char footerBytes[] = { '3', 'D', 'I', 4, 0, 0x10, 0, 0, 0, (char) size };
        out.write (footerBytes, 10);
    }
    out << audio;
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, RendererReadsQuirks, ::testing::Values (
    QuirkCase { "TwoFmtChunks", writeTwoFormats, 2000, 1, 44100.0, "has a second fmt chunk; the first is used" },
    QuirkCase { "DataSizeOfThreeGigabytes", writeClaimingThreeGigabytes, 2000, 1, 44100.0,
                "is shorter than its header says (its data chunk promises 1610612736 frames, the file holds 2000); read to its end" },
    QuirkCase { "FlacBehindId3", [] (const juce::File& f) { writeFlacBehindId3 (f, false); }, 3000, 2, 44100.0, "" },
    QuirkCase { "FlacBehindId3WithFooter", [] (const juce::File& f) { writeFlacBehindId3 (f, true); }, 3000, 2, 44100.0, "" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
// clang-format on
}   // namespace

#endif
