// What the renderer reads: every encoding and header style others write, exactly, and damage refused.
#if defined(TARVO_RENDER_EXE)

#include "tools/RendererFixtures.h"

#include <FLAC/metadata.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tarvo::test;

namespace
{
/** Loud material: many of its samples lie at or above half scale. */
juce::AudioBuffer<float> loudSignal (int channels, int frames)
{
    // The peak is brought to 0.999, just under full scale, so no integer depth has to clip it. The
    // signal must not be silent, since its peak is the divisor.
    auto signal = makeSignal (channels, frames, 44100.0);
    signal.applyGain (1.0f / signal.getMagnitude (0, frames) * 0.999f);
    return signal;
}

// Counts positive samples only: 0.7 counts, -0.7 does not. Channels are added together, so a
// stereo frame can count twice.
int countAtOrAboveHalfScale (const juce::AudioBuffer<float>& audio)
{
    int count = 0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            count += audio.getSample (c, i) >= 0.5f ? 1 : 0;
    return count;
}

//==============================================================================
// Bypassed, a file written at its own depth must come back bit for bit.
TEST (RendererBypass, NullsAtTheInputsOwnDepth)
{
    for (const auto* name : { "in.wav", "in.flac" })
        for (int bits : { 16, 24, 32 })
        {
            // JUCE's FLAC writer offers 16 and 24 bits but not 32, so this pairing cannot be made.
            if (juce::String (name).endsWith ("flac") && bits == 32)
                continue;
            SCOPED_TRACE (juce::String (name) + " " + juce::String (bits) + "-bit");
            RendererFolder folder;
            const auto input = folder.work.getChildFile (name);
            writeAudio (input, loudSignal (2, 20000), 44100.0, bits);
            // The reference is the file read back, not the signal handed to the writer. Rounding
            // to the file's depth has already happened in it, so a difference found later comes
            // from the renderer.
            const auto stored = readAudio (input);
            // Guards the test itself: more than 1000 of the 40000 samples must reach 0.5, or a
            // fault that shows only in the upper half of the range could slip through.
            ASSERT_GT (countAtOrAboveHalfScale (stored.buffer), 1000);

            // getFileExtension() returns the dot too, so ".flac" becomes "flac" and the output
            // "out.flac". Input and output thus share a format as well as a depth.
            const auto output = juce::String ("out.") + input.getFileExtension().substring (1);
            const auto outcome = folder.run ({ name, "--bypass", "-b", juce::String (bits), "-o", output });
            ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
            expectSameAudio (readAudio (folder.work.getChildFile (output)), stored.buffer, 44100.0, bits);
            // Tolerance 0 without clipping demands equality sample by sample; an error of a single
            // code fails here.
            EXPECT_EQ (firstMismatch (readAudio (folder.work.getChildFile (output)).buffer, stored.buffer, 0.0f, false),
                       -1);
        }
}

//==============================================================================
struct InputCase
{
    const char* name;
    const char* file;   // "-" for standard input
    WavBytes wav;       // written byte by byte unless the file is AIFF or FLAC
    // Must agree with wav.channels in the rows that use WavBytes: the signal is made with this
    // count, while the WavBytes carries its own.
    int channels;
    int frames;
    int juceBits = 24;   // for the AIFF and FLAC inputs, written by JUCE
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the raw bytes of the struct, so it has to stay in the namespace of InputCase.
void PrintTo (const InputCase& c, std::ostream* os) { *os << c.name; }

// The fixture holds no state; each test makes its own RendererFolder. Plain TESTs further down use
// the same suite name without a clash, because the parameterised ones are registered under the
// prefix "Cases/".
class RendererReads : public ::testing::TestWithParam<InputCase>
{
};

// Sets just the format, depth and channel count. The size fields keep their 0, which stands for
// the true sizes, so the result is a well-formed header unless a caller changes it further.
WavBytes wavOf (int formatTag, int bits, int channels)
{
    WavBytes wav;
    wav.formatTag = formatTag;
    wav.bits = bits;
    wav.channels = channels;
    return wav;
}

// Takes its argument by value and returns the changed copy, as bw64 and pipeStyle do, so the
// helpers can be nested around wavOf inside the case table.
WavBytes extensible (WavBytes wav)
{
    wav.extensible = true;
    return wav;
}

WavBytes bw64 (WavBytes wav)
{
    // Only the four-character id at the front changes. The 32-bit sizes stay the true ones and no
    // further chunk is added.
    wav.riffId = "BW64";
    return wav;
}

// sox writes the whole frames below 0x7ffff000 to a pipe, ffmpeg 0xffffffff, arecord 0x7fffffff; all
// read such files to the end.
WavBytes pipeStyle (WavBytes wav, juce::uint32 placeholder)
{
    // The placeholder goes into both sizes while the file keeps its real length. For sox it
    // depends on the frame size: 0x7ffff000 is 2147479552, which 4-byte frames divide evenly, but
    // 6-byte frames (24-bit stereo) leave a remainder of 4, hence 0x7fffeffc in that row.
    wav.riffSize = placeholder;
    wav.dataSize = placeholder;
    return wav;
}

// Each case stores a signal in one encoding, works out what a correct reader must get from it, and
// has the renderer pass it through bypassed. Whatever then differs in the output was misread or
// lost on the way.
TEST_P (RendererReads, EveryFrameAsStored)
{
    const auto& c = GetParam();
    RendererFolder folder;
    const auto signal = loudSignal (c.channels, c.frames);
    const juce::String fileName (c.file);
    const auto stdinFile = folder.scratch.getChildFile ("stdin.bin");
    // Standard input is fed from a file in scratch, outside the renderer's working directory, so
    // the child has no file of that name beside it.
    const auto input = fileName == "-" ? stdinFile : folder.work.getChildFile (fileName);

    juce::AudioBuffer<float> expected;
    if (input.hasFileExtension ("aif;aiff;aifc;flac"))
    {
        // writeAudio and readAudio choose the format by extension, so the file is written and read
        // back under a plain name first. Only then does it get the case's own name, such as
        // a.aifc.
        const auto written = folder.scratch.getChildFile (input.hasFileExtension ("flac") ? "w.flac" : "w.aiff");
        writeAudio (written, signal, 44100.0, c.juceBits);
        expected = readAudio (written).buffer;
        ASSERT_TRUE (written.moveFileTo (input));
    }
    else
    {
        c.wav.write (input, signal);
        // The expectation is calculated from the signal, not read back through JUCE, so these rows
        // can cover encodings and headers without relying on another reader's view of them.
        expected = c.wav.decoded (signal);
    }

    RendererProcess::Options options;
    if (fileName == "-")
        options.standardInput = stdinFile;
    // Codes of 8, 16 and 24 bits fit a 32-bit output without rounding, so the depth of the output
    // adds no error of its own to the comparison.
    const auto outcome = folder.run ({ c.file, "--bypass", "-b", "32", "-o", "out.wav" }, options);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    // Placeholder sizes count as normal input: they must not even raise a warning.
    EXPECT_TRUE (outcome.err.isEmpty()) << outcome.err;

    const auto output = readAudio (folder.work.getChildFile ("out.wav"));
    // Checked before the samples, as this is where a size taken at its word would show. In the
    // PipeStyleSox row, 0x7ffff000 bytes of 4-byte frames would be 536869888 frames, where the
    // file holds 3001.
    ASSERT_EQ (output.buffer.getNumSamples(), c.frames);
    EXPECT_EQ (firstMismatch (output.buffer, expected, 0.0f, false), -1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, RendererReads, ::testing::Values (
    //        name                    file         wav                                            ch  frames
    InputCase { "Pcm8",               "a.wav",     wavOf (1, 8, 1),                               1,  3001 },
    InputCase { "Pcm16Stereo",        "a.wav",     wavOf (1, 16, 2),                              2,  3001 },
    InputCase { "Pcm24",              "a.wav",     wavOf (1, 24, 1),                              1,  3001 },
    InputCase { "Pcm32",              "a.wav",     wavOf (1, 32, 2),                              2,  3001 },
    InputCase { "Float32",            "a.wav",     wavOf (3, 32, 2),                              2,  3001 },
    InputCase { "Float64",            "a.wav",     wavOf (3, 64, 2),                              2,  3001 },
    InputCase { "Extensible24",       "a.wav",     extensible (wavOf (1, 24, 2)),                 2,  3001 },
    InputCase { "ExtensibleFloat64",  "a.wav",     extensible (wavOf (3, 64, 1)),                 1,  3001 },
    InputCase { "PipeStyleSox",       "a.wav",     pipeStyle (wavOf (1, 16, 2), 0x7ffff000u),     2,  3001 },
    InputCase { "PipeStyleFfmpeg",    "a.wav",     pipeStyle (wavOf (1, 16, 1), 0xffffffffu),     1,  3001 },
    InputCase { "PipeStyleSox24Stereo", "a.wav",     pipeStyle (wavOf (1, 24, 2), 0x7fffeffcu),     2,  3001 },
    InputCase { "PipeStyleArecord",   "a.wav",     pipeStyle (wavOf (1, 16, 1), 0x7fffffffu),     1,  3001 },
    InputCase { "Bw64",               "a.wav",     bw64 (wavOf (1, 24, 2)),                       2,  3001 },
    InputCase { "PipeStyleOnStdin",   "-",         pipeStyle (wavOf (3, 32, 2), 0x7ffff000u),     2, 70001 },
    InputCase { "Aifc",               "a.aifc",    {},                                            2,  3001, 16 },
    InputCase { "AiffNamedWav",       "b.aiff",    {},                                            1,  3001, 24 },
    InputCase { "Flac",               "a.flac",    {},                                            2,  3001, 24 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
// clang-format on

TEST (RendererReads, FlacOnStandardInputToStandardOutput)
{
    RendererFolder folder;
    const auto input = folder.scratch.getChildFile ("in.flac");
    // The rate is 48000 here, unlike the 44100 of most tests, so a rate assumed instead of read
    // from the stream would be noticed.
    writeAudio (input, makeSignal (2, 5000, 48000.0), 48000.0, 16);
    const auto stored = readAudio (input);

    RendererProcess::Options options;
    options.standardInput = input;
    options.keepStandardOutput = true;
    const auto outcome = folder.run ({ "-", "-o", "-", "-a", "0.4", "-t", "Hard", "-b", "32" }, options);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    // With the audio on standard output, the summary line has to go to standard error; mixed into
    // the audio it would corrupt the file.
    EXPECT_TRUE (outcome.err.startsWith ("standard input -> standard output: ")) << outcome.err;

    const auto audio = folder.scratch.getChildFile ("stdout.wav");
    // The captured stream is moved to a name ending in .wav because readAudio goes by the
    // extension.
    ASSERT_TRUE (outcome.outFile.moveFileTo (audio));
    // The type is passed as its index divided by 24, the normalised form: "Hard" is 4, so 4/24 or
    // about 0.167. The -a value is used as it stands. The block size is part of the reference too;
    // 512 goes with runs that pass no --block-size.
    expectSameAudio (readAudio (audio), renderInProcess (stored.buffer, 48000.0, 512, 0.4f, 4.0f / 24.0f, 0.0f),
                     48000.0, 32);
    EXPECT_TRUE (listAll (folder.work).isEmpty());
    EXPECT_TRUE (listAll (folder.tmp).isEmpty());
}

TEST (RendererReads, GarbageOnStandardInputIsNamedAsTheUserGaveIt)
{
    for (const juce::String garbage : { "garbage\n", "RIFF\x10\0\0\0WAVEjunk", "fLaC and then nothing" })
    {
        RendererFolder folder;
        const auto input = folder.scratch.getChildFile ("stdin.bin");
        ASSERT_TRUE (input.replaceWithText (garbage));
        RendererProcess::Options options;
        options.standardInput = input;
        // Pointing the child's temporary folder at tmp lets the test look inside afterwards and
        // also search the message for its path.
        options.temporaryFolder = folder.tmp;
        const auto outcome = folder.run ({ "-", "-o", "out.wav" }, options);
        EXPECT_EQ (outcome.exitCode, 1);
        EXPECT_TRUE (outcome.err.startsWith ("tarvo-render: standard input: ")) << outcome.err;
        // The user typed "-", so neither the name nor the folder of a temporary copy may appear in
        // the message; they would mean nothing to the user.
        EXPECT_FALSE (outcome.err.contains ("tarvo-render-input")) << outcome.err;
        EXPECT_FALSE (outcome.err.contains (folder.tmp.getFullPathName())) << outcome.err;
        EXPECT_TRUE (listAll (folder.work).isEmpty());
        // A refusal must clean up as well: nothing may stay behind in the temporary folder after
        // the failed run.
        EXPECT_TRUE (listAll (folder.tmp).isEmpty());
    }
}

// Adds the comments as one new Vorbis comment block, using libFLAC's metadata chain, and rewrites
// the file. Each step runs only if the ones before it succeeded, while the iterator and chain are
// released either way; the result is false if any step failed.
bool setFlacComments (const juce::File& file, const juce::StringArray& comments)
{
    auto* chain = FLAC__metadata_chain_new();
    bool ok = FLAC__metadata_chain_read (chain, file.getFullPathName().toRawUTF8());
    auto* block = FLAC__metadata_object_new (FLAC__METADATA_TYPE_VORBIS_COMMENT);
    for (const auto& comment : comments)
    {
        const auto text = comment.toStdString();
        FLAC__StreamMetadata_VorbisComment_Entry entry{ (FLAC__uint32) text.size(),
                                                        (FLAC__byte*) const_cast<char*> (text.data()) };
        // The last argument makes libFLAC copy the bytes. Without the copy the block would point
        // into text, which is gone at the end of this pass of the loop.
        ok = ok && FLAC__metadata_object_vorbiscomment_append_comment (block, entry, true);
    }
    auto* iterator = FLAC__metadata_iterator_new();
    FLAC__metadata_iterator_init (iterator, chain);
    // A fresh iterator stands on the first block, STREAMINFO, which the format requires to stay
    // first, so the new block goes after it. Once inserted, the block belongs to the chain and is
    // freed with it; deleting it here as well would free it twice.
    ok = ok && FLAC__metadata_iterator_insert_block_after (iterator, block);
    ok = ok && FLAC__metadata_chain_write (chain, false, false);
    // The iterator refers to the chain, so it is released first.
    FLAC__metadata_iterator_delete (iterator);
    FLAC__metadata_chain_delete (chain);
    return ok;
}

// Returns the comments in file order as NAME=value strings, or an empty list when the file has no
// readable tags, so a failed read shows up as a mismatch in the caller.
juce::StringArray readFlacComments (const juce::File& file)
{
    juce::StringArray comments;
    FLAC__StreamMetadata* tags = nullptr;
    if (FLAC__metadata_get_tags (file.getFullPathName().toRawUTF8(), &tags) && tags != nullptr)
    {
        for (FLAC__uint32 i = 0; i < tags->data.vorbis_comment.num_comments; ++i)
        {
            const auto& entry = tags->data.vorbis_comment.comments[i];
            // Entries carry their own length, so the text is built from pointer and length instead
            // of relying on a terminating zero.
            comments.add (juce::String::fromUTF8 ((const char*) entry.entry, (int) entry.length));
        }
        // libFLAC allocates the tags object for the caller, who has to delete it; the strings were
        // copied out above.
        FLAC__metadata_object_delete (tags);
    }
    return comments;
}

TEST (RendererReads, CarriesWavInfoBextAndFlacComments)
{
    RendererFolder folder;
    juce::StringPairArray metadata;
    metadata.set ("INAM", "Take Five");
    metadata.set ("IART", "The Band");
    metadata.set (juce::WavAudioFormat::bwavDescription, "Room mics");
    metadata.set (juce::WavAudioFormat::bwavOriginator, "Tarvo");
    writeAudio (folder.work.getChildFile ("tagged.wav"), makeSignal (2, 3000, 44100.0), 44100.0, 24, metadata);

    auto outcome = folder.run ({ "tagged.wav", "-o", "out.wav" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    const auto carried = readAudio (folder.work.getChildFile ("out.wav")).metadata;
    // Only the keys set above are compared, so the output may hold further metadata of its own.
    for (const auto& key : metadata.getAllKeys())
        EXPECT_EQ (carried[key], metadata[key]) << key;

    // FLAC to FLAC keeps the Vorbis comments.
    const auto flacIn = folder.work.getChildFile ("in.flac");
    writeAudio (flacIn, makeSignal (1, 3000, 44100.0), 44100.0, 16);
    // The last comment holds a two-byte UTF-8 character, to catch text that is converted through a
    // narrower encoding on the way.
    const juce::StringArray comments{ "TITLE=Take Five", "ARTIST=The Band",
                                      "COMMENT=" + juce::String::fromUTF8 ("r\xc3\xa4um") };
    ASSERT_TRUE (setFlacComments (flacIn, comments));
    // Confirms the input really carries the comments before the renderer runs; otherwise a failure
    // below could be blamed on the wrong side.
    ASSERT_EQ (readFlacComments (flacIn), comments);
    outcome = folder.run ({ "in.flac", "-o", "out.flac", "-a", "0.2" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ (readFlacComments (folder.work.getChildFile ("out.flac")), comments);
    EXPECT_EQ (readAudio (folder.work.getChildFile ("out.flac")).buffer.getNumSamples(), 3000);

    // Across formats, the tags both know: title and artist; the bext description has no Vorbis name.
    outcome = folder.run ({ "tagged.wav", "-o", "tagged.flac" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    // The arrays are compared whole and in order, so this also proves that nothing else was
    // written, neither the bext description nor the originator.
    EXPECT_EQ (readFlacComments (folder.work.getChildFile ("tagged.flac")),
               juce::StringArray ({ "TITLE=Take Five", "ARTIST=The Band" }));

    outcome = folder.run ({ "in.flac", "-o", "from-flac.wav" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    const auto info = readAudio (folder.work.getChildFile ("from-flac.wav")).metadata;
    EXPECT_EQ (info[juce::WavAudioFormat::riffInfoTitle], "Take Five");
    EXPECT_EQ (info[juce::WavAudioFormat::riffInfoArtist], "The Band");
    // The comment's standard id is ICMT (JUCE's CMNT is read by no other program).
    EXPECT_EQ (info[juce::WavAudioFormat::riffInfoComment2], juce::String::fromUTF8 ("r\xc3\xa4um"));
}

//==============================================================================
TEST (RendererNonFinite, WarnsWithTheCountAndRendersThemAsSilence)
{
    RendererFolder folder;
    auto signal = makeSignal (2, 4000, 44100.0);
    // The bad values are spread over both channels, and the last one sits in the final sample. In
    // blocks of 512, 4000 frames make seven full blocks and one of 416, so the short last block is
    // covered too.
    signal.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    signal.setSample (1, 2000, std::numeric_limits<float>::infinity());
    signal.setSample (0, 3999, -std::numeric_limits<float>::infinity());
    // Written as float because integer samples cannot hold NaN or infinity.
    wavOf (3, 32, 2).write (folder.work.getChildFile ("bad.wav"), signal);

    const auto outcome = folder.run ({ "bad.wav", "-a", "0.5", "-t", "3", "-b", "32", "-o", "out.wav" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    // Compared in full, so the warning must be the only thing on standard error. The count of 3
    // adds up both channels, and the file is named by its full path although a relative one was
    // given.
    EXPECT_EQ (outcome.err, "tarvo-render: warning: " + folder.work.getChildFile ("bad.wav").getFullPathName() +
                                ": 3 non-finite samples (NaN or infinity) replaced by 0 before processing\n");

    // The reference gets zeros at the same three positions. Equality then shows that each value
    // was replaced before processing and did not linger in the processor's state to spoil later
    // samples.
    auto cleaned = signal;
    cleaned.setSample (0, 10, 0.0f);
    cleaned.setSample (1, 2000, 0.0f);
    cleaned.setSample (0, 3999, 0.0f);
    expectSameAudio (readAudio (folder.work.getChildFile ("out.wav")),
                     renderInProcess (cleaned, 44100.0, 512, 0.5f, 3.0f / 24.0f, 0.0f), 44100.0, 32);
}

//==============================================================================
TEST (RendererTail, AppendsTheRingOutUntilBelowMinus120Db)
{
    RendererFolder folder;
    juce::AudioBuffer<float> click (1, 1);
    click.setSample (0, 0, 0.9f);
    wavOf (3, 32, 1).write (folder.work.getChildFile ("click.wav"), click);

    const auto plain = folder.run ({ "click.wav", "-o", "plain.wav", "-b", "32", "-a", "1", "-t", "TarvoX" });
    ASSERT_EQ (plain.exitCode, 0) << plain.err;
    // Without --tail the output is exactly as long as the input, even for a single sample.
    EXPECT_EQ (readAudio (folder.work.getChildFile ("plain.wav")).buffer.getNumSamples(), 1);
    EXPECT_TRUE (plain.out.contains (": 1 sample, mono")) << plain.out;

    const auto tailed = folder.run ({ "click.wav", "-o", "tail.wav", "-b", "32", "-a", "1", "-t", "TarvoX", "--tail" });
    ASSERT_EQ (tailed.exitCode, 0) << tailed.err;
    const auto output = readAudio (folder.work.getChildFile ("tail.wav")).buffer;
    ASSERT_GT (output.getNumSamples(), 1);
    EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.01f) << "the click comes out";

    // The same render in process, longer: what follows the output stays below -120 dBFS for a while.
    juce::AudioBuffer<float> padded (1, output.getNumSamples() + 4096);
    padded.clear();
    padded.setSample (0, 0, 0.9f);
    const auto reference = renderInProcess (padded, 44100.0, 512, 1.0f, 8.0f / 24.0f, 0.0f);
    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), reference.getSample (0, i)) << i;
    // -120 dBFS is 10^(-120/20) = 1.0e-6. The two checks bracket the end of the tail: the 512
    // samples after it are all below the threshold, so nothing audible was cut, and the last 512
    // samples inside it still reach the threshold, so it was not dragged on.
    EXPECT_LT (reference.getMagnitude (0, output.getNumSamples(), 512), 1.0e-6f);
    EXPECT_GE (reference.getMagnitude (0, output.getNumSamples() - 512, 512), 1.0e-6f);

    // Figures that mean something for a one-sample file.
    for (const auto& line : { plain.out, tailed.out })
    {
        EXPECT_FALSE (line.contains ("0.0x")) << line;
        EXPECT_TRUE (line.contains (" tail, mono") || line == plain.out) << line;
        EXPECT_FALSE (line.contains ("-1") && line.contains ("e+")) << line;
        // Picks the negative numbers out of the summary line. "-6.0" qualifies, while "->" does
        // not because of its ">". Each must lie above -121, so a level of silence printed as, say,
        // -200 would fail.
        for (const auto& token : juce::StringArray::fromTokens (line, " ,", ""))
        {
            if (token.startsWith ("-") && token.containsOnly ("-.0123456789"))
            {
                EXPECT_GT (token.getDoubleValue(), -121.0) << line;
            }
        }
    }
}

// An input whose length is a whole number of blocks still gets its ring-out, the processor's own response.
TEST (RendererTail, KeepsTheRingOutWhenTheInputIsWholeBlocks)
{
    // The lengths are 2, 1 and 6 whole blocks, so there is no partly filled last block in which
    // some of the ring-out could come out by accident.
    for (const auto& [frames, blockSize] :
         { std::pair<int, int> (1024, 512), std::pair<int, int> (4096, 4096), std::pair<int, int> (1536, 256) })
    {
        SCOPED_TRACE (juce::String (frames) + " frames in blocks of " + juce::String (blockSize));
        RendererFolder folder;
        juce::AudioBuffer<float> input (1, frames);
        input.clear();
        input.setSample (0, frames - 1, 0.9f);   // a click in the last sample: its response lies after the end
        wavOf (3, 32, 1).write (folder.work.getChildFile ("click.wav"), input);

        const auto outcome = folder.run ({ "click.wav", "-o", "tail.wav", "-b", "32", "-a", "1", "-t", "TarvoX",
                                           "--block-size", juce::String (blockSize), "--tail" });
        ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
        EXPECT_TRUE (outcome.out.contains (" tail, mono")) << outcome.out;
        const auto output = readAudio (folder.work.getChildFile ("tail.wav")).buffer;
        ASSERT_GT (output.getNumSamples(), frames);
        // The tail is added in whole blocks, and since the input fills whole blocks too, the total
        // divides evenly.
        EXPECT_EQ (output.getNumSamples() % blockSize, 0);

        juce::AudioBuffer<float> padded (1, output.getNumSamples() + 4096);
        padded.clear();
        padded.setSample (0, frames - 1, 0.9f);
        const auto reference = renderInProcess (padded, 44100.0, blockSize, 1.0f, 8.0f / 24.0f, 0.0f);
        // Shows that the processor does ring on after the input at or above -120 dBFS. If it did
        // not, the comparison below could pass with a tail of mere silence.
        EXPECT_GE (reference.getMagnitude (0, frames, output.getNumSamples() - frames), 1.0e-6f)
            << "a ring-out to keep";
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (0, i), reference.getSample (0, i)) << i;
    }
}

//==============================================================================
// Full scale and beyond, written at each integer depth: the largest positive code, never a sign flip.
TEST (RendererClipping, FullScalePositiveStaysPositiveAtEveryIntegerDepth)
{
    for (const auto bits : { 16, 24 })
    {
        SCOPED_TRACE (bits);
        RendererFolder folder;
        juce::AudioBuffer<float> input (2, 600);
        for (int i = 0; i < 600; ++i)
        {
            input.setSample (0, i, i % 3 == 0 ? 1.0f : i % 3 == 1 ? 1.25f : -1.0f);
            // 0.99999994 is the largest float below 1. At 16 bits it scales to about 32767.998,
            // which rounds to 32768, one more than the largest code; unless limited after
            // rounding, it would wrap to the most negative value.
            input.setSample (1, i, i % 2 == 0 ? 1.0f : 0.99999994f);
        }
        wavOf (3, 32, 2).write (folder.work.getChildFile ("loud.wav"), input);

        const auto outcome = folder.run ({ "loud.wav", "--bypass", "-b", juce::String (bits), "-o", "out.wav" });
        ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
        const auto output = readAudio (folder.work.getChildFile ("out.wav"));
        ASSERT_EQ (output.bitsPerSample, (unsigned int) bits);
        // The largest positive code as a reader returns it: at 16 bits 32767/32768, about 0.99997.
        // Full scale itself has no positive code.
        const auto largest = 1.0f - lsb (bits) / 1.01f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 600; ++i)
            {
                // -1.0 has an exact code at each depth and must come back unchanged. The other
                // inputs, 0.99999994, 1.0 and 1.25, all end at the largest code.
                const auto wanted = input.getSample (c, i) < 0.0f ? -1.0f : largest;
                ASSERT_EQ (output.buffer.getSample (c, i), wanted) << "channel " << c << ", sample " << i;
            }
    }
}

//==============================================================================
struct DamageCase
{
    const char* name;
    // Puts the damaged or unsuitable file into the working directory before the run. It does
    // nothing where the input already exists, as with /dev/zero.
    std::function<void (const juce::File& work)> setUp;
    const char* file;
    // A part of the expected message, not the whole: the renderer may print a path in front of the
    // file name, and some cases leave out figures at the end.
    const char* message;
};

void PrintTo (const DamageCase& c, std::ostream* os) { *os << c.name; }

class RendererRefusesDamage : public ::testing::TestWithParam<DamageCase>
{
};

TEST_P (RendererRefusesDamage, WithOneLineExitOneAndNoOutput)
{
    const auto& c = GetParam();
    RendererFolder folder;
    c.setUp (folder.work);
    // Listed after setUp, so the input itself is part of the comparison at the end. The two lists
    // match only if the run added nothing, neither out.wav nor a temporary file, and removed
    // nothing.
    const auto before = listAll (folder.work);

    const auto outcome = folder.run ({ c.file, "-o", "out.wav" });
    EXPECT_EQ (outcome.exitCode, 1);
    EXPECT_TRUE (outcome.err.startsWith ("tarvo-render: ")) << outcome.err;
    EXPECT_TRUE (outcome.err.contains (c.message)) << outcome.err;
    // The first line break must be the last character, which allows exactly one line. Empty text
    // would pass here, with -1 on both sides, but is caught by the startsWith check above.
    EXPECT_EQ (outcome.err.indexOfChar ('\n'), outcome.err.length() - 1) << "one line: " << outcome.err;
    EXPECT_TRUE (outcome.out.isEmpty()) << outcome.out;
    EXPECT_EQ (listAll (folder.work).joinIntoString (" "), before.joinIntoString (" "));
}

// The 2000 frames are what the expected messages count on. A claimed data size of 100000 bytes,
// for example, means 50000 mono 16-bit frames against the 2000 the file holds.
void writeWith (const juce::File& file, WavBytes wav) { wav.write (file, makeSignal (wav.channels, 2000, 44100.0)); }

WavBytes withFormatChunkSize (juce::uint32 size)
{
    auto wav = wavOf (1, 16, 1);
    // Changes only the size the header claims. 0x7fffff00 is the 2147483392 quoted in the expected
    // message, far more than the file could hold.
    wav.formatChunkSize = size;
    return wav;
}

WavBytes withoutData()
{
    auto wav = wavOf (1, 16, 1);
    wav.withData = false;
    return wav;
}

void truncateFlac (const juce::File& file)
{
    writeAudio (file, makeSignal (2, 40000, 44100.0), 44100.0, 16);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // Keeps the front half, so the file still opens as FLAC and the loss appears only once
    // decoding reaches the cut.
    file.replaceWithData (bytes.getData(), bytes.getSize() / 2);
}

void corruptFlac (const juce::File& file)
{
    writeAudio (file, makeSignal (2, 40000, 44100.0), 44100.0, 16);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // XOR with a non-zero value is sure to change each of the 64 bytes. The file's length and its
    // start stay as they were, so the damage has to be noticed in the audio frames themselves.
    for (size_t i = bytes.getSize() / 2; i < bytes.getSize() / 2 + 64; ++i)
        bytes[i] = (char) (bytes[i] ^ 0x5a);
    file.replaceWithData (bytes.getData(), bytes.getSize());
}

void truncateAiff (const juce::File& file)
{
    writeAudio (file, makeSignal (2, 40000, 44100.0), 44100.0, 16);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // The front half keeps the header with its promise of 40000 frames. How many are left depends
    // on the size of that header, so the expected message stops before the number.
    file.replaceWithData (bytes.getData(), bytes.getSize() / 2);
}

// Nothing ever writes to this FIFO. Opening one for reading normally blocks until a writer
// appears, so the renderer has to look at the file type first or the run would hang.
void makeFifo (const juce::File& file) { mkfifo (file.getFullPathName().toRawUTF8(), 0644); }

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, RendererRefusesDamage, ::testing::Values (
    DamageCase { "FlacCutInHalf", [] (const juce::File& w) { truncateFlac (w.getChildFile ("cut.flac")); }, "cut.flac", "cut.flac: damaged or truncated" },
    DamageCase { "FlacWithCorruptFrames", [] (const juce::File& w) { corruptFlac (w.getChildFile ("bad.flac")); }, "bad.flac", "bad.flac: damaged" },
    DamageCase { "AbsurdFormatChunkSize", [] (const juce::File& w) { writeWith (w.getChildFile ("a.wav"), withFormatChunkSize (0x7fffff00u)); },
                 "a.wav", "a.wav: not a valid WAV file (its fmt chunk claims 2147483392 bytes)" },
    DamageCase { "NoDataChunk", [] (const juce::File& w) { writeWith (w.getChildFile ("a.wav"), withoutData()); },
                 "a.wav", "a.wav: holds no audio (no data chunk)" },
    DamageCase { "DataPromisesMoreThanTheFileHolds",
                 [] (const juce::File& w) { auto wav = wavOf (1, 16, 1); wav.dataSize = 100000; writeWith (w.getChildFile ("a.wav"), wav); },
                 "a.wav", "a.wav: damaged or truncated (its data chunk promises 50000 frames, the file holds 2000)" },
    DamageCase { "PcmDepthBeyond32", [] (const juce::File& w) { writeWith (w.getChildFile ("a.wav"), wavOf (1, 40, 1)); },
                 "a.wav", "a.wav: unsupported bit depth: 40-bit integer" },
    DamageCase { "SixteenBitFloat", [] (const juce::File& w) { writeWith (w.getChildFile ("a.wav"), wavOf (3, 16, 1)); },
                 "a.wav", "a.wav: unsupported bit depth: 16-bit float" },
    DamageCase { "AdpcmEncoding", [] (const juce::File& w) { writeWith (w.getChildFile ("a.wav"), wavOf (2, 16, 1)); },
                 "a.wav", "a.wav: unsupported WAV encoding (format 0002)" },
    DamageCase { "AiffCutInHalf", [] (const juce::File& w) { truncateAiff (w.getChildFile ("cut.aiff")); },
                 "cut.aiff", "cut.aiff: damaged or truncated (its header promises 40000 frames, the file holds " },
    DamageCase { "AiffPromisingMoreFrames", [] (const juce::File& w) { AiffBytes aiff; aiff.claimedFrames = 5000; aiff.write (w.getChildFile ("a.aiff"), makeSignal (1, 2000, 44100.0)); },
                 "a.aiff", "a.aiff: damaged or truncated (its header promises 5000 frames, the file holds 2000)" },
    DamageCase { "AiffHugeSoundOffset", [] (const juce::File& w) { AiffBytes aiff; aiff.soundOffset = 0x7fffff00u; aiff.write (w.getChildFile ("a.aiff"), makeSignal (1, 2000, 44100.0)); },
                 "a.aiff", "a.aiff: damaged (its sound data starts 2147483392 bytes into an SSND chunk of 4000)" },
    DamageCase { "AifcUnknownCompression", [] (const juce::File& w) { AiffBytes aiff; aiff.compression = "ima4"; aiff.write (w.getChildFile ("a.aifc"), makeSignal (1, 2000, 44100.0)); },
                 "a.aifc", "a.aifc: unsupported AIFC compression \"ima4\"; PCM, float, ulaw and alaw can be read" },
    DamageCase { "FifoAsInput", [] (const juce::File& w) { makeFifo (w.getChildFile ("fifo.wav")); },
                 "fifo.wav", "fifo.wav: is a FIFO, not an audio file" },
    DamageCase { "DeviceAsInput", [] (const juce::File&) {}, "/dev/zero", "/dev/zero: is a device, not an audio file" },
    DamageCase { "SocketAsInput",
                 [] (const juce::File& w)
                 {
                     const auto fd = socket (AF_UNIX, SOCK_STREAM, 0);
                     sockaddr_un address{};
                     address.sun_family = AF_UNIX;
                     const auto path = w.getChildFile ("s.wav").getFullPathName().toStdString();
                     // Copying one byte less than the array holds leaves its last byte at the zero
                     // set by address{}, so the path is terminated whatever its length.
                     std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
                     // bind() is what creates the socket's entry in the file system; no listen()
                     // is needed for the renderer to come across it.
                     ASSERT_EQ (bind (fd, (sockaddr*) &address, sizeof (address)), 0);
                     close (fd);   // the socket's file stays
                 },
                 "s.wav", "s.wav: is a socket, not an audio file" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
// clang-format on
}   // namespace

#endif
