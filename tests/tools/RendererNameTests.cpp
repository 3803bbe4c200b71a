// Output names and the files they replace: any name Linux allows, permissions kept, read-only files kept.
#if defined(TARVO_RENDER_EXE)

#include "tools/RendererFixtures.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvo::test;

namespace
{
/** The names in a folder as raw bytes. */
std::set<std::string> rawNames (const juce::File& folder)
{
    // The names come from readdir as the kernel stores them, with no text decoding in between. A
    // folder that cannot be opened gives an empty set, which then fails the comparison in the
    // test.
    std::set<std::string> names;
    if (auto* dir = opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (const auto* entry = readdir (dir))
            if (std::string (entry->d_name) != "." && std::string (entry->d_name) != "..")
                names.insert (entry->d_name);
        closedir (dir);
    }
    return names;
}

/** Copies a generated WAV to a name given as bytes. */
void writeWavNamed (const juce::File& folder, const std::string& name)
{
    // The WAV is first written under a plain ASCII name, then rename() gives it the raw bytes. The
    // rename also takes plain.wav out of the folder, so the later comparison finds just the input
    // and the output.
    const auto plain = folder.getChildFile ("plain.wav");
    writeAudio (plain, makeSignal (1, 2000, 44100.0), 44100.0, 16);
    ASSERT_EQ (
        rename (plain.getFullPathName().toRawUTF8(), (folder.getFullPathName().toStdString() + "/" + name).c_str()), 0);
}

struct NameCase
{
    const char* name;
    std::string input, output;   // bytes; output empty: the default name
    std::string expectedOutput;
    // Start of the expected stdout. A byte that is not part of valid UTF-8 is expected as a
    // visible escape, four printable characters for one byte.
    const char* shownInSummary;
};

// GoogleTest finds this overload through the argument's namespace; without it a failure would
// print the struct's bytes instead of the case name.
void PrintTo (const NameCase& c, std::ostream* os) { *os << c.name; }

class RendererNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P (RendererNames, AnyNameLinuxAllows)
{
    const auto& c = GetParam();
    RendererFolder folder;
    writeWavNamed (folder.work, c.input);

    RendererProcess::Options options;
    // Both names travel as raw arguments, which come after the others: -a 0.4, then the input,
    // then -o and the output if the case gives one.
    options.rawArguments = { c.input };
    if (! c.output.empty())
        options.rawArguments.insert (options.rawArguments.end(), { "-o", c.output });
    const auto outcome = folder.run ({ "-a", "0.4" }, options);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE (outcome.out.startsWith (c.shownInSummary)) << outcome.out;
    // Comparing the whole set checks the output's exact bytes and also that no temporary file is
    // left.
    EXPECT_EQ (rawNames (folder.work), (std::set<std::string>{ c.input, c.expectedOutput }));
    const auto written = folder.work.getFullPathName().toStdString() + "/" + c.expectedOutput;
    struct stat properties;
    ASSERT_EQ (stat (written.c_str(), &properties), 0);
    EXPECT_GT (properties.st_size, 4000);
}

// Linux limits a name to 255 bytes, so this one leaves 16 to spare: a temporary name that added
// more than that to it could not be created.
const std::string longName = std::string (235, 'n') + ".wav";   // 239 bytes: the temporary name must be shorter
const std::string latin1 = "caf\xe9";

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, RendererNames, ::testing::Values (
    NameCase { "OutputOf239Bytes", "in.wav", longName, longName, "in.wav -> nnnn" },
    NameCase { "OutputOf255Bytes", "in.wav", std::string (250, 'm') + ".flac", std::string (250, 'm') + ".flac", "in.wav -> mmmm" },
    NameCase { "Latin1Input", latin1 + ".wav", "", latin1 + "-tarvo.wav", "caf\\xe9.wav -> caf\\xe9-tarvo.wav: " },
    NameCase { "Latin1Output", "in.wav", latin1 + ".flac", latin1 + ".flac", "in.wav -> caf\\xe9.flac: " },
    NameCase { "ControlCharactersAndAnInvalidSequence", "a\nb\t\x01\xc3(.wav", "", "a\nb\t\x01\xc3(-tarvo.wav", "a\nb\t\x01\\xc3(.wav -> " }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
// clang-format on

//==============================================================================
mode_t modeOf (const juce::File& file)
{
    struct stat properties;
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    // A failed stat gives 0, which equals none of the modes tested here.
    return stat (file.getFullPathName().toRawUTF8(), &properties) == 0 ? properties.st_mode & 07777 : 0;
}

TEST (RendererOverwrite, KeepsThePermissionsOfTheFileItReplaces)
{
    for (const mode_t mode : { 0600u, 0640u, 0664u, 0755u })
    {
        SCOPED_TRACE (mode);
        RendererFolder folder;
        writeAudio (folder.work.getChildFile ("in.wav"), makeSignal (1, 2000, 44100.0), 44100.0, 16);
        const auto output = folder.work.getChildFile ("out.wav");
        ASSERT_TRUE (output.replaceWithText ("old"));
        // The umask does not filter chmod, unlike the mode given when a file is created, so the
        // old file has exactly the mode of the case.
        ASSERT_EQ (chmod (output.getFullPathName().toRawUTF8(), mode), 0);

        const auto outcome = folder.run ({ "in.wav", "-o", "out.wav" });
        ASSERT_EQ (outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ (modeOf (output), mode);
        EXPECT_GT (output.getSize(), 4000);
    }
}

TEST (RendererOverwrite, RefusesAReadOnlyOutputUnlessAsked)
{
    RendererFolder folder;
    writeAudio (folder.work.getChildFile ("a.wav"), makeSignal (1, 2000, 44100.0), 44100.0, 16);
    writeAudio (folder.work.getChildFile ("b.wav"), makeSignal (1, 2000, 44100.0), 44100.0, 16);
    const auto locked = folder.work.getChildFile ("b-tarvo.wav");
    ASSERT_TRUE (locked.replaceWithText ("keep me"));
    ASSERT_EQ (chmod (locked.getFullPathName().toRawUTF8(), 0444), 0);

    // Refused before anything is written, also the other file of the batch.
    const auto refused = folder.run ({ "a.wav", "b.wav" });
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_EQ (refused.err, "tarvo-render: " + locked.getFullPathName() +
                                ": is read-only (give --replace-read-only to replace it)\n");
    EXPECT_EQ (locked.loadFileAsString(), "keep me");
    // a-tarvo.wav is absent although a.wav comes first and its own output is free, so the output
    // of b.wav was checked before the first render.
    EXPECT_EQ (listAll (folder.work), juce::StringArray ({ "a.wav", "b-tarvo.wav", "b.wav" }));

    const auto replaced = folder.run ({ "a.wav", "b.wav", "--replace-read-only" });
    ASSERT_EQ (replaced.exitCode, 0) << replaced.err;
    EXPECT_GT (locked.getSize(), 4000);
    EXPECT_EQ (modeOf (locked), (mode_t) 0444);

    const auto help = folder.run ({ "--help" });
    EXPECT_TRUE (help.out.contains ("--replace-read-only")) << help.out;
}
}   // namespace

#endif
