// Batches on several cores: the same bytes as one file at a time, and the summaries in input order.
#if defined(TARVO_RENDER_EXE)

#include "tools/RendererFixtures.h"

#include <gtest/gtest.h>

using namespace tarvo::test;

namespace
{
// Renders the same seven files with -j 1 and with -j 4 into separate folders, then compares the
// outputs byte for byte. In both runs the lines on standard output must follow the order of the
// arguments.
TEST (RendererBatch, ParallelWritesTheSameBytesAsSequential)
{
    RendererFolder folder;
    const juce::StringArray names{ "a.wav", "b.flac", "c.aiff", "d.wav", "e.wav", "f.flac", "g.wav" };
    // The lengths run 2000, 20500, 13100, 5700, 24200, 16800, 9400, so a later file can finish
    // before an earlier one, and summaries printed on completion would come out of order. Channels
    // alternate between one and two; files 0, 3 and 6 are 16-bit.
    for (int i = 0; i < names.size(); ++i)
        writeAudio (folder.work.getChildFile (names[i]), makeSignal (1 + i % 2, 2000 + 3700 * ((i * 5) % 7), 44100.0),
                    44100.0, i % 3 == 0 ? 16 : 24);

    juce::StringArray common{ "-a", "0.7", "-t", "Sinner", "--tail", "-f", "flac" };
    common.addArray (names);

    auto sequential = common;
    sequential.addArray ({ "-j", "1", "-d", "one" });
    auto parallel = common;
    parallel.addArray ({ "-j", "4", "-d", "four", "--progress" });

    const auto one = folder.run (sequential);
    ASSERT_EQ (one.exitCode, 0) << one.err;
    const auto four = folder.run (parallel);
    ASSERT_EQ (four.exitCode, 0) << four.err;

    const auto linesOne = juce::StringArray::fromLines (one.out.trimEnd());
    const auto linesFour = juce::StringArray::fromLines (four.out.trimEnd());
    // One line per input. These two checks end the test before the loop below indexes either list
    // by input.
    ASSERT_EQ (linesOne.size(), names.size());
    ASSERT_EQ (linesFour.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        const auto output = juce::File (names[i]).getFileNameWithoutExtension() + "-tarvo.flac";
        EXPECT_TRUE (linesOne[i].startsWith (names[i] + " -> one/" + output)) << linesOne[i];
        EXPECT_TRUE (linesFour[i].startsWith (names[i] + " -> four/" + output)) << linesFour[i];

        juce::MemoryBlock a, b;
        ASSERT_TRUE (folder.work.getChildFile ("one").getChildFile (output).loadFileAsData (a));
        ASSERT_TRUE (folder.work.getChildFile ("four").getChildFile (output).loadFileAsData (b));
        // Rules out two empty or stub files passing as equal.
        EXPECT_GT (a.getSize(), 1000u);
        EXPECT_TRUE (a == b);
    }

    // Progress: the whole batch, with the number of files finished.
    EXPECT_TRUE (four.err.contains ("total [")) << four.err;
    EXPECT_TRUE (four.err.contains ("] 100%  7/7 files")) << four.err;
}

TEST (RendererBatch, AFailureStopsTheBatchAndNamesTheFile)
{
    RendererFolder folder;
    writeAudio (folder.work.getChildFile ("good.wav"), makeSignal (2, 3000, 44100.0), 44100.0, 16);
    // Opens as a FLAC file but fails while decoding, after the other render has started.
    writeAudio (folder.work.getChildFile ("cut.flac"), makeSignal (2, 40000, 44100.0), 44100.0, 16);
    juce::MemoryBlock bytes;
    folder.work.getChildFile ("cut.flac").loadFileAsData (bytes);
    // bytes is a copy in memory, so the file can be overwritten with its own first half: the
    // header survives and the audio breaks off.
    folder.work.getChildFile ("cut.flac").replaceWithData (bytes.getData(), bytes.getSize() / 2);
    const auto before = listAll (folder.work);

    const auto outcome = folder.run ({ "cut.flac", "good.wav", "-j", "2", "-d", "out" });
    EXPECT_EQ (outcome.exitCode, 1);
    EXPECT_TRUE (outcome.err.contains ("cut.flac: damaged or truncated")) << outcome.err;
    EXPECT_FALSE (folder.work.getChildFile ("out").getChildFile ("cut-tarvo.wav").exists());
    // An absent out folder gives an empty list and passes. Nothing is asserted about the output of
    // good.wav, which may or may not be there when the batch stops.
    for (const auto& name : listAll (folder.work.getChildFile ("out")))
        EXPECT_FALSE (name.startsWith (".")) << "temporary file left: " << name;
}
}   // namespace

#endif
