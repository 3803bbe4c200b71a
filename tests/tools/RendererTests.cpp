// The offline renderer, run as the executable it is: its renders must equal the processor's own output.
#if defined(TARVO_RENDER_EXE)

#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "tools/RendererFixtures.h"
#include "tools/RendererProcess.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvo::test;

namespace
{
//==============================================================================
struct MatchCase
{
    // Becomes the last part of the GoogleTest test name, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* name;
    int channels;
    double sampleRate;
    int frames;
    // Command line options that must describe the same settings as the three values below. For
    // example "+6dB" stands beside 0.5 and "12dB" beside 1.0, so Amount runs linearly over 12 dB.
    juce::StringArray options;
    // Type is the 1-based number of the distortion divided by 24: "tube 2" is the third, so 3 /
    // 24. Bypass is 0 or 1.
    float drive, type, bypass;   // the normalised values a host would send
    // Block size for the reference render. It has to match --block-size in the options, and is 512
    // in the cases that do not give one.
    int blockSize;
};

void PrintTo (const MatchCase& c, std::ostream* os) { *os << c.name; }

class RendererMatchesProcessor : public ::testing::TestWithParam<MatchCase>
{
};

// Renders one file with the executable and the same samples with the processor inside the test,
// then compares the two and checks the summary line against the processor's own labels.
TEST_P (RendererMatchesProcessor, SampleForSample)
{
    const auto& c = GetParam();
    RendererFolder folder;
    const auto input = folder.work.getChildFile ("take.wav");
    const auto signal = makeSignal (c.channels, c.frames, c.sampleRate);
    writeAudio (input, signal, c.sampleRate, 24);
    // The reference starts from the file as read back, not from the generated signal. Writing at
    // 24 bits rounds the samples, and the renderer sees the rounded ones.
    const auto stored = readAudio (input);

    auto arguments = c.options;
    // 32 bits keep the processor's float output from being rounded to an integer depth before it
    // is compared.
    arguments.addArray ({ "take.wav", "-o", "rendered.wav", "--bits", "32" });
    const auto outcome = folder.run (arguments);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    // With stderr going to a file there is no progress bar, so a successful render leaves it
    // empty.
    EXPECT_TRUE (outcome.err.isEmpty()) << outcome.err;

    const auto expected = renderInProcess (stored.buffer, c.sampleRate, c.blockSize, c.drive, c.type, c.bypass);
    expectSameAudio (readAudio (folder.work.getChildFile ("rendered.wav")), expected, c.sampleRate, 32);

    // The summary names both files and shows the values the processor itself reports.
    DistortionAudioProcessor labels;
    EXPECT_TRUE (outcome.out.startsWith ("take.wav -> rendered.wav: ")) << outcome.out;
    // Turns the normalised value back into an index: 3 / 24 times 24 rounds to 3, and the third
    // name is at index 2. Rounding matters, as the float product may fall just short of the whole
    // number. The table must not use a type below 1 / 24, which would give index -1.
    EXPECT_TRUE (outcome.out.contains ("Type " + labels.typeNames[juce::roundToInt (c.type * 24.0f) - 1]))
        << outcome.out;
    EXPECT_TRUE (outcome.out.contains (juce::String ("Bypass ") + (c.bypass != 0.0f ? "On" : "Off"))) << outcome.out;
    // Amount is expected as a percentage with one decimal: 0.8 becomes "Amount 80.0%".
    EXPECT_TRUE (outcome.out.contains ("Amount " + juce::String (c.drive * 100.0f, 1) + "%")) << outcome.out;
    // The final line end is trimmed first, so a newline still found would mean a second line.
    EXPECT_EQ (outcome.out.trimEnd().indexOfChar ('\n'), -1) << "one line per file";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, RendererMatchesProcessor, ::testing::Values (
    //         name                       ch  rate     frames  options                                               drive  type          bypass block
    MatchCase { "StereoDefaults",          2, 44100.0, 11031, {},                                                    0.0f, 1.0f / 24.0f, 0.0f, 512 },
    MatchCase { "MonoTube2ByNameDecibels", 1, 48000.0,  9000, { "--amount", "+6dB", "--type", "tube 2" },            0.5f, 3.0f / 24.0f, 0.0f, 512 },
    MatchCase { "OddBlockSize",            2, 96000.0,  9601, { "-a", "0.8", "-t", "7", "--block-size", "37" },      0.8f, 7.0f / 24.0f, 0.0f, 37 },
    MatchCase { "BlocksLongerThanTheFile", 2, 44100.0,  5000, { "--amount=1", "--type=Hard", "--block-size=8192" }, 1.0f, 4.0f / 24.0f, 0.0f, 8192 },
    MatchCase { "Bypassed",                2, 44100.0,  4410, { "--bypass", "-a", "12dB", "-t", "Sinner" },          1.0f, 6.0f / 24.0f, 1.0f, 512 },
    MatchCase { "EmptyFile",               1, 44100.0,     0, { "-t", "TarvoX" },                                    0.0f, 8.0f / 24.0f, 0.0f, 512 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
// clang-format on

TEST (Renderer, ReadsAiffAndFlacAndWritesFlacAndSixteenBit)
{
    // One conversion. The file extensions choose the formats, and outputBits goes both to the
    // renderer and to the comparison.
    struct Case
    {
        const char* input;
        int inputBits;
        const char* output;
        int outputBits;
    };
    // The three pairs read AIFF once and FLAC at both depths, and write FLAC at both depths and
    // WAV at 16 bits.
    for (const auto& c : { Case{ "in.aiff", 16, "out.flac", 24 }, Case{ "in.flac", 24, "out.wav", 16 },
                           Case{ "in.flac", 16, "out.flac", 16 } })
    {
        SCOPED_TRACE (juce::String (c.input) + " -> " + c.output);
        RendererFolder folder;
        writeAudio (folder.work.getChildFile (c.input), makeSignal (2, 6000, 44100.0), 44100.0, c.inputBits);
        // Read back for the same reason as above: the renderer gets samples already rounded to
        // inputBits.
        const auto stored = readAudio (folder.work.getChildFile (c.input));

        const auto outcome =
            folder.run ({ c.input, "-o", c.output, "-b", juce::String (c.outputBits), "-a", "0.3", "-t", "Soft" });
        ASSERT_EQ (outcome.exitCode, 0) << outcome.err;

        // Soft is Type 5, hence 5 / 24. No block size is given on the command line, so the
        // reference uses 512.
        const auto expected = renderInProcess (stored.buffer, 44100.0, 512, 0.3f, 5.0f / 24.0f, 0.0f);
        expectSameAudio (readAudio (folder.work.getChildFile (c.output)), expected, 44100.0, c.outputBits);
    }
}

// Runs two batches over the same inputs: three files into a new folder with explicit settings,
// then two of them beside their inputs with the defaults. Each output is compared with a reference
// made from its own input.
TEST (Renderer, BatchWritesEachInputToItsOwnOutput)
{
    RendererFolder folder;
    const juce::StringArray names{ "one.wav", "two.aiff", "three.flac" };
    std::vector<Audio> stored;
    for (int i = 0; i < names.size(); ++i)
    {
        // The inputs differ in length (3000, 3700 and 4400 frames) and the first is mono, so
        // outputs swapped between files cannot pass the comparison.
        writeAudio (folder.work.getChildFile (names[i]), makeSignal (i == 0 ? 1 : 2, 3000 + 700 * i, 48000.0), 48000.0,
                    24);
        // Kept in the order of names, so one index serves both lists in the loops below.
        stored.push_back (readAudio (folder.work.getChildFile (names[i])));
    }

    // Into a new folder, as FLAC.
    auto outcome = folder.run ({ "one.wav", "two.aiff", "three.flac", "--output-dir", "renders", "--format", "flac",
                                 "--amount", "0.6", "--type", "Tube" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ (juce::StringArray::fromLines (outcome.out.trimEnd()).size(), 3) << outcome.out;
    for (int i = 0; i < names.size(); ++i)
    {
        // The output name is the input's stem plus "-tarvo" and the extension of the output
        // format: two.aiff becomes renders/two-tarvo.flac. The test does not create renders, so
        // the renderer has to.
        const auto output = folder.work.getChildFile ("renders").getChildFile (
            juce::File (names[i]).getFileNameWithoutExtension() + "-tarvo.flac");
        SCOPED_TRACE (output.getFullPathName());
        EXPECT_TRUE (outcome.out.contains (names[i] + " -> renders/" + output.getFileName()));
        // No --bits was given, so the 24 here also checks the default depth. Tube is Type 2.
        expectSameAudio (readAudio (output),
                         renderInProcess (stored[(size_t) i].buffer, 48000.0, 512, 0.6f, 2.0f / 24.0f, 0.0f), 48000.0,
                         24);
    }

    // Next to the inputs, as WAV.
    outcome = folder.run ({ "one.wav", "two.aiff", "--bits", "32" });
    // No --amount or --type in this run: the reference values 0.0 and 1 / 24 state the defaults
    // for rendering files, Amount 0 and the first Type.
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    // Covers the first two names, the ones given to the second run. With no --output-dir the
    // results lie beside the inputs, as one-tarvo.wav and two-tarvo.wav.
    for (int i = 0; i < 2; ++i)
        expectSameAudio (
            readAudio (folder.work.getChildFile (juce::File (names[i]).getFileNameWithoutExtension() + "-tarvo.wav")),
            renderInProcess (stored[(size_t) i].buffer, 48000.0, 512, 0.0f, 1.0f / 24.0f, 0.0f), 48000.0, 32);
}

TEST (Renderer, ShowsProgressOnStderrWhenAsked)
{
    RendererFolder folder;
    writeAudio (folder.work.getChildFile ("in.wav"), makeSignal (2, 80000, 44100.0), 44100.0, 16);

    // Both streams go to files here, so there is no terminal and --progress has to force the bar.
    const auto shown = folder.run ({ "in.wav", "--progress" });
    ASSERT_EQ (shown.exitCode, 0) << shown.err;
    EXPECT_TRUE (shown.err.contains ("in.wav [")) << shown.err;
    EXPECT_TRUE (shown.err.contains ("] 100%")) << shown.err;
    // The summary is on stdout while the bar is on stderr, so a redirected summary stays free of
    // progress text.
    EXPECT_TRUE (shown.out.startsWith ("in.wav -> in-tarvo.wav: ")) << shown.out;

    // Not on a terminal, the automatic mode stays silent.
    const auto quiet = folder.run ({ "in.wav" });
    // This run writes in-tarvo.wav a second time; replacing an output from an earlier run is the
    // default and needs no option.
    ASSERT_EQ (quiet.exitCode, 0) << quiet.err;
    EXPECT_TRUE (quiet.err.isEmpty()) << quiet.err;
}

TEST (Renderer, HelpPrintsUsage)
{
    RendererFolder folder;
    const auto outcome = folder.run ({ "--help" });
    EXPECT_EQ (outcome.exitCode, 0);
    EXPECT_TRUE (outcome.out.startsWith ("Usage:"));
    EXPECT_TRUE (outcome.out.contains ("Tube 2"));
    // What a user must know before pointing it at a folder of takes.
    EXPECT_TRUE (outcome.out.contains ("existing\n                          outputs are replaced")) << outcome.out;
    EXPECT_TRUE (outcome.out.contains ("--no-overwrite"));
    // The spaces are part of the expected text, so moving the help's columns means updating this
    // string too.
    EXPECT_TRUE (outcome.out.contains ("--tail              append the ring-out until it falls below -120 dBFS"));
    EXPECT_TRUE (outcome.out.contains ("-j, --jobs N"));
    // Asking for help must not fall through to rendering or to the demo, either of which would
    // leave files here.
    EXPECT_TRUE (listAll (folder.work).isEmpty());
}

//==============================================================================
struct ErrorCase
{
    const char* name;
    // Prepares the work folder before the run. It may be nullptr, which makes the std::function
    // empty; the test checks for that before calling it.
    std::function<void (const juce::File& work)> setUp;
    juce::StringArray arguments;
    // The table follows one rule: 2 when the command line itself is wrong, 1 when it is understood
    // but a file, a folder or the input data prevents the work.
    int exitCode;
    // Text that must occur somewhere in the error line, so a case can quote just the part that
    // matters.
    const char* message;
    bool needsPermissions = false;   // root reads files whatever their mode
};

void PrintTo (const ErrorCase& c, std::ostream* os) { *os << c.name; }

class RendererRefuses : public ::testing::TestWithParam<ErrorCase>
{
};

void writeSmallWav (const juce::File& file, int channels = 2)
{
    writeAudio (file, makeSignal (channels, 2000, 44100.0), 44100.0, 16);
}

TEST_P (RendererRefuses, WithOneLineAndNoOutput)
{
    const auto& c = GetParam();
    // The cases that take permissions away prove nothing for root, so they are skipped instead of
    // failing.
    if (c.needsPermissions && geteuid() == 0)
        GTEST_SKIP() << "running as root, which reads any file";

    RendererFolder folder;
    if (c.setUp)
        c.setUp (folder.work);
    // Taken after setUp, so the files it made count as already present. What is compared later is
    // what the renderer added or removed.
    const auto before = listAll (folder.work);

    const auto outcome = folder.run (c.arguments);
    EXPECT_EQ (outcome.exitCode, c.exitCode);
    EXPECT_TRUE (outcome.err.startsWith ("tarvo-render: ")) << outcome.err;
    EXPECT_TRUE (outcome.err.contains (c.message)) << outcome.err;
    // The first newline must be the last character, which rules out both a second line and an
    // unfinished one.
    EXPECT_TRUE (outcome.err.endsWith ("\n") && outcome.err.indexOfChar ('\n') == outcome.err.length() - 1)
        << "one line: " << outcome.err;
    EXPECT_TRUE (outcome.out.isEmpty()) << outcome.out;
    // Joined into one string each, so a failure prints both listings in full.
    EXPECT_EQ (listAll (folder.work).joinIntoString (" "), before.joinIntoString (" "))
        << "no output, no temporary file";
}

using SetUp = std::function<void (const juce::File& work)>;

// Shared by the cases that need one valid input, so the refusal comes from the option or second
// file under test and not from in.wav.
const SetUp withInput = [] (const juce::File& w) { writeSmallWav (w.getChildFile ("in.wav")); };

// Used with 0 for a file its owner cannot read and with 0555 for a folder that can be listed and
// entered but takes no new files.
void setMode (const juce::File& file, mode_t mode) { chmod (file.getFullPathName().toRawUTF8(), mode); }

// Makes a WAV whose data chunk claims far more than the file holds. It writes a valid file, finds
// the chunk's tag in the bytes and raises the length that follows it.
void writeWavWithOversizedDataChunk (const juce::File& file)
{
    writeSmallWav (file);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();
    // Four separate characters, not a string literal, whose terminating zero would become part of
    // the search.
    const char tag[] = { 'd', 'a', 't', 'a' };
    const auto data = (size_t) (std::search (begin, end, std::begin (tag), std::end (tag)) - begin);
    // A tag that is not found gives the size of the file as its position, so this check catches
    // that case as well as a header cut off after the tag.
    ASSERT_LT (data + 8, bytes.getSize());
    // The length is in the four bytes after the tag, at data + 4 to data + 7. The 8000 bytes of
    // audio, 0x1f40, become 0x7f001f40, about 2.1 GB, in a file that itself stays the same size.
    bytes[data + 7] = (char) 0x7f;   // top byte of the chunk's little-endian length
    file.replaceWithData (bytes.getData(), bytes.getSize());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, RendererRefuses, ::testing::Values (
    // inputs
    ErrorCase { "MissingInput", nullptr, { "nothere.wav" }, 1, "nothere.wav: no such file" },
    ErrorCase { "FolderAsInput", [] (const juce::File& w) { w.getChildFile ("takes").createDirectory(); },
                { "takes" }, 1, "is a folder" },
    ErrorCase { "UnsupportedExtension", [] (const juce::File& w) { w.getChildFile ("song.mp3").replaceWithText ("ID3"); },
                { "song.mp3" }, 1, "unsupported input format \".mp3\"" },
    ErrorCase { "CorruptWav", [] (const juce::File& w) { w.getChildFile ("broken.wav").replaceWithText ("not audio"); },
                { "broken.wav" }, 1, "broken.wav: not a valid WAV file" },
    ErrorCase { "WavHeaderPromisesMoreThanTheFileHolds",
                [] (const juce::File& w) { writeWavWithOversizedDataChunk (w.getChildFile ("cut.wav")); },
                { "cut.wav" }, 1, "cut.wav: damaged or truncated" },
    ErrorCase { "EmptyFlac", [] (const juce::File& w) { w.getChildFile ("empty.flac").create(); },
                { "empty.flac" }, 1, "empty.flac: is empty, not an audio file" },
    ErrorCase { "ThreeChannels", [] (const juce::File& w) { writeSmallWav (w.getChildFile ("lcr.wav"), 3); },
                { "lcr.wav" }, 1, "has 3 channels; only mono and stereo" },
    ErrorCase { "UnreadableInput",
                [] (const juce::File& w) { writeSmallWav (w.getChildFile ("locked.wav")); setMode (w.getChildFile ("locked.wav"), 0); },
                { "locked.wav" }, 1, "locked.wav: cannot be read", true },
    ErrorCase { "LaterInputMissingLeavesNoEarlierOutput", withInput, { "in.wav", "gone.wav" }, 1, "gone.wav: no such file" },
    // outputs
    ErrorCase { "OutputIsTheInput", withInput, { "in.wav", "-o", "in.wav" }, 1, "would overwrite the input" },
    ErrorCase { "OutputIsTheInputSpelledOtherwise",
                [] (const juce::File& w) { writeSmallWav (w.getChildFile ("in.wav")); w.getChildFile ("sub").createDirectory(); },
                { "in.wav", "-o", "sub/../in.wav" }, 1, "would overwrite the input" },
    ErrorCase { "OutputIsALinkToTheInput",
                [] (const juce::File& w) {
                    // The output path differs from the input's here and leads to the same file
                    // just through the link, so comparing the paths as text would not find the
                    // clash.
                    writeSmallWav (w.getChildFile ("in.wav"));
                    w.getChildFile ("in.wav").createSymbolicLink (w.getChildFile ("link.wav"), true);
                },
                { "in.wav", "-o", "link.wav" }, 1, "would overwrite the input" },
    ErrorCase { "BatchOutputIsAnotherInput",
                [] (const juce::File& w) { writeSmallWav (w.getChildFile ("a.wav")); writeSmallWav (w.getChildFile ("a-tarvo.wav")); },
                { "a.wav", "a-tarvo.wav" }, 1, "would overwrite the input" },
    ErrorCase { "TwoInputsOneOutput",
                [] (const juce::File& w) {
                    // Both inputs have the stem a, so by the default naming both would go to
                    // a-tarvo.wav.
                    writeSmallWav (w.getChildFile ("a.wav"));
                    writeAudio (w.getChildFile ("a.aiff"), makeSignal (1, 500, 44100.0), 44100.0, 16);
                },
                { "a.wav", "a.aiff" }, 1, "would be written to it" },
    ErrorCase { "OutputIsAHardLinkToTheInput",
                [] (const juce::File& w) {
                    // A hard link has no target to resolve: the two names are equal entries for
                    // one file, and it takes the device and inode numbers to see that they are the
                    // same.
                    writeSmallWav (w.getChildFile ("in.wav"));
                    ASSERT_EQ (link (w.getChildFile ("in.wav").getFullPathName().toRawUTF8(),
                                     w.getChildFile ("same.wav").getFullPathName().toRawUTF8()), 0);
                },
                { "in.wav", "-o", "same.wav" }, 1, "would overwrite the input" },
    ErrorCase { "BatchChecksEveryFormatBeforeWritingAny",
                [] (const juce::File& w) {
                    // a.wav is valid and comes first. If its output were written before b.wav had
                    // been checked, the comparison of the folder listings would show it.
                    writeSmallWav (w.getChildFile ("a.wav"));
                    WavBytes fast;
                    // The rate is set in the WAV header alone; the samples are an ordinary short
                    // signal, since the refusal depends on the declared rate.
                    fast.sampleRate = 1000000;
                    fast.write (w.getChildFile ("b.wav"), makeSignal (1, 500, 44100.0));
                },
                { "a.wav", "b.wav", "-f", "flac" }, 1, "b-tarvo.flac: FLAC file cannot hold 24-bit audio at 1000000 Hz" },
    ErrorCase { "OutputFolderUnderAFile",
                [] (const juce::File& w) { writeSmallWav (w.getChildFile ("in.wav")); w.getChildFile ("notes.txt").replaceWithText ("x"); },
                { "in.wav", "-o", "notes.txt/out.wav" }, 1, "cannot create the folder" },
    ErrorCase { "OutputIsAFolder",
                [] (const juce::File& w) { writeSmallWav (w.getChildFile ("in.wav")); w.getChildFile ("in-tarvo.wav").createDirectory(); },
                { "in.wav" }, 1, "in-tarvo.wav: is a folder" },
    ErrorCase { "UnwritableFolder",
                [] (const juce::File& w) {
                    writeSmallWav (w.getChildFile ("in.wav"));
                    w.getChildFile ("locked").createDirectory();
                    // The mode is taken away last, once the folder exists. Read and search
                    // permission remain, so the refusal is about writing and not about finding the
                    // folder.
                    setMode (w.getChildFile ("locked"), 0555);
                },
                { "in.wav", "-d", "locked" }, 1, "cannot be written", true },
    // option values
    ErrorCase { "AmountAboveOne", withInput, { "in.wav", "--amount", "1.5" }, 2, "Amount \"1.5\" is out of range" },
    ErrorCase { "AmountAboveTwelveDb", withInput, { "in.wav", "-a", "+13dB" }, 2, "Amount \"+13dB\" is out of range" },
    ErrorCase { "AmountNegative", withInput, { "in.wav", "-a", "-0.1" }, 2, "Amount \"-0.1\" is out of range" },
    ErrorCase { "AmountNotANumber", withInput, { "in.wav", "-a", "0.5x" }, 2, "Amount \"0.5x\" is not a number" },
    ErrorCase { "TypeUnknownName", withInput, { "in.wav", "--type", "Fuzz" }, 2, "unknown Type \"Fuzz\"" },
    ErrorCase { "TypeZero", withInput, { "in.wav", "-t", "0" }, 2, "unknown Type \"0\"" },
    ErrorCase { "TypeNine", withInput, { "in.wav", "-t", "9" }, 2, "unknown Type \"9\"" },
    ErrorCase { "BlockSizeZero", withInput, { "in.wav", "--block-size", "0" }, 2, "block size \"0\" is out of range" },
    ErrorCase { "BlockSizeHuge", withInput, { "in.wav", "--block-size", "70000" }, 2, "block size \"70000\"" },
    ErrorCase { "BitDepth", withInput, { "in.wav", "--bits", "12" }, 2, "bit depth \"12\" is not supported" },
    ErrorCase { "FlacFloat", withInput, { "in.wav", "-o", "out.flac", "-b", "32" }, 2, "FLAC holds 16 or 24 bits" },
    ErrorCase { "OutputFormatOption", withInput, { "in.wav", "--format", "mp3" }, 2, "output format \"mp3\"" },
    ErrorCase { "OutputFormatExtension", withInput, { "in.wav", "-o", "out.ogg" }, 2, "output format of \"out.ogg\"" },
    ErrorCase { "UnknownOption", withInput, { "in.wav", "--wet", "0.5" }, 2, "unknown option \"--wet\"" },
    ErrorCase { "MissingValue", withInput, { "in.wav", "--amount" }, 2, "option --amount needs a value" },
    ErrorCase { "OutputWithTwoInputs", withInput, { "in.wav", "in.wav", "-o", "x.wav" }, 2, "--output takes one input" },
    ErrorCase { "SecondsWhenRendering", withInput, { "in.wav", "--seconds", "2" }, 2, "--seconds applies to the demo" },
    ErrorCase { "TypeForTheDemo", nullptr, { "--demo", "--type", "Hard" }, 2, "--type applies to rendering files only" },
    ErrorCase { "AmountWithoutValueBeforeAnOption", withInput, { "in.wav", "-a", "-t", "Hard" }, 2, "option --amount needs a value" },
    ErrorCase { "BlockSizeNotANumber", withInput, { "in.wav", "--block-size", "big" }, 2, "block size \"big\" is not a number" },
    ErrorCase { "BitsNotANumber", withInput, { "in.wav", "-b", "x" }, 2, "bit depth \"x\" is not a number" },
    ErrorCase { "JobsZero", withInput, { "in.wav", "-j", "0" }, 2, "number of jobs \"0\" is out of range: give 1..256" },
    ErrorCase { "StandardInputTwice", nullptr, { "-", "-", "-o", "x.wav" }, 2, "standard input (-) can be read only once" },
    ErrorCase { "StandardOutputForTwoInputs", withInput, { "in.wav", "in.wav", "-o", "-" }, 2, "--output takes one input" },
    ErrorCase { "StandardInputWithoutOutput", nullptr, { "-" }, 2, "standard input needs --output" },
    ErrorCase { "StandardInputWithOtherInputs", withInput, { "in.wav", "-" }, 2, "standard input (-) is rendered on its own" },
    ErrorCase { "StandardInputWithOtherInputsAndAFolder", withInput, { "-", "in.wav", "-d", "out" }, 2,
                "standard input (-) is rendered on its own" },
    ErrorCase { "EmptyStandardInput", nullptr, { "-", "-o", "out.wav" }, 1, "standard input: is empty, not an audio file" },
    ErrorCase { "TailForTheDemo", nullptr, { "--demo", "--tail" }, 2, "--tail applies to rendering files only" },
    ErrorCase { "NoOverwrite",
                [] (const juce::File& w) { writeSmallWav (w.getChildFile ("in.wav")); writeSmallWav (w.getChildFile ("in-tarvo.wav")); },
                { "in.wav", "--no-overwrite" }, 1, "in-tarvo.wav: exists (--no-overwrite)" },
    ErrorCase { "OutputIsAFifo",
                [] (const juce::File& w) { writeSmallWav (w.getChildFile ("in.wav")); mkfifo (w.getChildFile ("out.wav").getFullPathName().toRawUTF8(), 0644); },
                { "in.wav", "-o", "out.wav" }, 1, "out.wav: is not a regular file (write to standard output with -o -)" },
    ErrorCase { "DemoSecondsOutOfRange", nullptr, { "--seconds", "0" }, 2, "demo length \"0\" is out of range" },
    ErrorCase { "DemoFolderIsAFile", [] (const juce::File& w) { w.getChildFile ("demo").replaceWithText ("x"); },
                { "--demo", "-d", "demo" }, 1, "demo: is a file, not a folder" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
// clang-format on

//==============================================================================
constexpr const char* demoFiles[] = { "dry.wav",    "1-clean.wav",  "2-tube.wav",    "3-tube-2.wav", "4-hard.wav",
                                      "5-soft.wav", "6-sinner.wav", "7-sinner2.wav", "8-tarvox.wav" };

// Checks that a plot is a readable image of the expected size with something drawn on it. The
// assertion on the image leaves just this function, so the caller goes on to its next plot.
void expectPlot (const juce::File& file)
{
    SCOPED_TRACE (file.getFullPathName());
    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1600);
    EXPECT_EQ (image.getHeight(), 960);

    // Drawn, not blank: text, grid and curves give many distinct colours.
    std::set<juce::uint32> colours;
    // Every third pixel in both directions is enough: 534 by 320 samples instead of all 1.5
    // million pixels.
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            colours.insert (image.getPixelAt (x, y).getARGB());
    // A blank image has a single colour and a few flat areas have a handful, so the limit of 50
    // separates both from a drawn plot.
    EXPECT_GT (colours.size(), 50u);
}

// Runs the demo with explicit settings and checks the whole result: the dry signal, the eight
// renders made from it, the two plots, the exact list of files and the printed table.
TEST (RendererDemo, WritesTheDrySignalEightRendersTableAndPlots)
{
    RendererFolder folder;
    const auto outcome =
        folder.run ({ "--demo", "--output-dir", "out", "--seconds", "0.5", "--bits", "32", "--amount", "0.25" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE (outcome.err.isEmpty()) << outcome.err;

    const auto out = folder.work.getChildFile ("out");
    const auto dry = readAudio (out.getChildFile ("dry.wav"));
    ASSERT_EQ (dry.buffer.getNumChannels(), 2);
    // 0.5 seconds at 48000 Hz are 24000 frames.
    EXPECT_EQ (dry.buffer.getNumSamples(), 24000);
    EXPECT_EQ (dry.sampleRate, 48000.0);
    // A silent dry signal would make the comparisons below pass without showing anything, so its
    // peak must exceed half of full scale.
    EXPECT_GT (dry.buffer.getMagnitude (0, dry.buffer.getNumSamples()), 0.5f);

    // Each render is dry.wav through the processor at the demo's Amount.
    for (int type = 1; type <= 8; ++type)
    {
        // The position in demoFiles is the Type number, with the dry signal at 0. Reordering that
        // array would pair the files with the wrong references here and in the table check.
        SCOPED_TRACE (demoFiles[type]);
        // dry.wav was written at 32 bits, so the samples read back can serve as the input of the
        // reference. The 0.25 repeats the --amount given above.
        expectSameAudio (readAudio (out.getChildFile (demoFiles[type])),
                         renderInProcess (dry.buffer, 48000.0, 512, 0.25f, (float) type / 24.0f, 0.0f), 48000.0, 32);
    }

    expectPlot (out.getChildFile ("transfer-curves.png"));
    expectPlot (out.getChildFile ("harmonic-spectra.png"));

    // Exactly those files: no temporaries left.
    juce::StringArray expectedFiles (demoFiles, 9);
    expectedFiles.addArray ({ "transfer-curves.png", "harmonic-spectra.png" });
    // The argument is ignoreCase, so this sorts by character code. Digits come before letters,
    // which puts dry.wav after the numbered files, unlike in the array.
    expectedFiles.sort (false);
    EXPECT_EQ (listAll (out).joinIntoString (" "), expectedFiles.joinIntoString (" "));

    // The table: a row for the dry signal and for each Type, with its file.
    DistortionAudioProcessor labels;
    // Row 0 is the dry signal; the other rows take their label from the processor, whose list
    // starts at 0, hence type - 1.
    for (int type = 0; type <= 8; ++type)
    {
        const auto row = type == 0 ? juce::String ("dry") : labels.typeNames[type - 1];
        // The newline ties the label to the start of a row and the padding fills it to nine
        // characters. "dry" is thus sought with six spaces after it, and a longer name that begins
        // alike does not match.
        EXPECT_TRUE (outcome.out.contains ("\n" + row.paddedRight (' ', 9))) << row;
        // TarvoX runs Clean's curve and gains: its row says so, the others carry no such note.
        const auto note =
            type == 8 ? juce::String ("  (= Clean: the same curve and gains, by design)") : juce::String();
        // The newline directly after the file name and note also proves that the other rows carry
        // no note.
        EXPECT_TRUE (outcome.out.contains (juce::String (" %   ") + demoFiles[type] + note + "\n")) << demoFiles[type];
    }
    EXPECT_TRUE (outcome.out.contains ("THD 1 kHz"));
}

TEST (RendererDemo, DefaultsToATarvoDemoFolderAndAModerateAmount)
{
    RendererFolder folder;
    // Neither --demo nor an input is given: --seconds without inputs is enough to start the demo.
    // Folder and Amount are left out too, so their defaults apply.
    const auto outcome = folder.run ({ "--seconds", "0.2", "--bits", "32" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;

    const auto out = folder.work.getChildFile ("tarvo-demo");
    const auto dry = readAudio (out.getChildFile ("dry.wav"));
    // 0.2 seconds at 48000 Hz are 9600 frames.
    ASSERT_EQ (dry.buffer.getNumSamples(), 9600);
    // The 0.5 is the demo's default Amount, while rendering files starts from 0. One Type is
    // enough here, as the test above compares all eight.
    expectSameAudio (readAudio (out.getChildFile ("4-hard.wav")),
                     renderInProcess (dry.buffer, 48000.0, 512, 0.5f, 4.0f / 24.0f, 0.0f), 48000.0, 32);
    EXPECT_TRUE (out.getChildFile ("transfer-curves.png").existsAsFile());
    EXPECT_TRUE (out.getChildFile ("harmonic-spectra.png").existsAsFile());
}
}   // namespace

#endif
