/*
 * Checks where the plug-in looks for its settings document, and what building a processor or
 * saving does to that file. Tests that build a processor first point the maker folder at a fresh
 * temporary folder, because the constructor already looks up the folders and reads or creates the
 * file. Locals are destroyed in reverse order, so the processor goes before the override and the
 * override before the folder. Expected texts are compared whole, so a change of line ending or XML
 * header fails here.
 */
#include "PluginProcessor.h"
#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

using tarvo::test::ScopedMakerFolder;
using tarvo::test::TempFolder;

namespace
{
// As text of bytes: JUCE compares two empty MemoryBlocks with memcmp on null pointers.
std::string contentsOf (const juce::File& file)
{
    // A missing file also gives an empty string, since the result of loading is not looked at.
    // Existence has to be checked separately.
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data.isEmpty() ? std::string() : std::string (static_cast<const char*> (data.getData()), data.getSize());
}
}   // namespace

TEST (SettingsFile, DefaultMakerFolderIsTheCommonApplicationDataFolder)
{
    // Declared outside the block so that it outlives the first override and can serve as the
    // reference for the relative path below.
    juce::File folder;
    {
        ScopedMakerFolder none (juce::String{});
        folder = morvish::PluginState::getDefaultMakerFolder();
    }
    EXPECT_EQ (folder, juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
                           .getChildFile ("Application Support/Morvish Audio"));
#if JUCE_LINUX
    // The expectation above is itself built from JUCE's special location, so this literal is what
    // would reveal a shift of that base on Linux.
    EXPECT_EQ (folder.getFullPathName(), "/opt/Application Support/Morvish Audio");
#endif

    // Only an absolute path is taken from the environment.
    ScopedMakerFolder relative (juce::String ("relative/folder"));
    EXPECT_EQ (morvish::PluginState::getDefaultMakerFolder(), folder);
}

TEST (SettingsFile, ProductFolderIsTarvoXUnderTheMakerFolder)
{
    TempFolder temp;
    ScopedMakerFolder maker (temp.get());
    DistortionAudioProcessor processor;
    EXPECT_EQ (processor.state.makerFolder, temp.get());
    EXPECT_EQ (processor.state.productName, "TarvoX");
    EXPECT_EQ (processor.state.productFolder, temp.get().getChildFile ("TarvoX"));

    // The plug-in never creates the folders.
    EXPECT_FALSE (temp.get().getChildFile ("TarvoX").exists());
    EXPECT_TRUE (processor.state.skinName.isEmpty());
}

TEST (SettingsFile, FirstStartCreatesAnEmptySettingsDocument)
{
    TempFolder temp;
    ScopedMakerFolder maker (temp.get());
    // With the product folder present the constructor writes the file; in the test above the
    // folder is absent and nothing is made.
    temp.get().getChildFile ("TarvoX").createDirectory();

    DistortionAudioProcessor processor;
    const auto file = temp.get().getChildFile ("TarvoX/Settings.txt");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.loadFileAsString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Settings/>\r\n");
    EXPECT_TRUE (processor.state.skinName.isEmpty());
    // A count of one also rules out a temporary file left beside the settings.
    EXPECT_EQ (temp.get().getChildFile ("TarvoX").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (SettingsFile, ExistingFileIsReadAndLeftByteForByte)
{
    struct Case
    {
        const char* contents;
        const char* skin;
    };

    // The second document shows that the root's tag name does not matter. In the last one the skin
    // name is an entity whose text refers to another entity that is not declared, and the result
    // is no skin at all.
    const Case cases[] = {
        { "<?xml version=\"1.0\"?>\n<Settings SkinName=\"Gold\"/>", "Gold" },
        { "<Other SkinName=\"Night\" x=\"1\"></Other>", "Night" },
        { "<Settings/>", "" },
        { "not xml at all", "" },
        { "", "" },
        { "<!DOCTYPE s [<!ENTITY a \"&xa;\">]><Settings SkinName=\"&a;\"/>", "" },
    };

    for (const auto& c : cases)
    {
        TempFolder temp;
        ScopedMakerFolder maker (temp.get());
        const auto file = temp.get().getChildFile ("TarvoX/Settings.txt");
        file.getParentDirectory().createDirectory();
        // The null line ending makes JUCE write the text unchanged, so the "\n" in the first case
        // reaches the disk as it is.
        file.replaceWithText (c.contents, false, false, nullptr);
        const auto before = contentsOf (file);
        const auto modified = file.getLastModificationTime();

        DistortionAudioProcessor processor;
        EXPECT_EQ (processor.state.skinName, c.skin) << c.contents;
        EXPECT_EQ (contentsOf (file), before) << c.contents;
        EXPECT_EQ (file.getLastModificationTime(), modified);
    }
}

TEST (SettingsFile, AFolderInTheWayIsLeftAndTheSkinStaysEmpty)
{
    TempFolder temp;
    ScopedMakerFolder maker (temp.get());
    const auto blocker = temp.get().getChildFile ("TarvoX/Settings.txt");
    // Creates the parent as well, so the product folder exists and a directory occupies the file's
    // own name.
    blocker.createDirectory();

    DistortionAudioProcessor processor;
    EXPECT_TRUE (blocker.isDirectory());
    EXPECT_TRUE (processor.state.skinName.isEmpty());
    EXPECT_EQ (temp.get().getChildFile ("TarvoX").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (SettingsFile, SavingReplacesTheFileAndAFailedSaveKeepsTheOldOne)
{
    TempFolder temp;
    ScopedMakerFolder maker (temp.get());
    DistortionAudioProcessor processor;

    // A product folder so deep that "Settings.txt" fits within the path limit (4096 bytes with the
    // terminating zero) but the temporary file written beside it does not: the write fails after the old
    // file was found.
    constexpr int deepLength = 4080;
    auto deep = temp.get();
    // Each round adds a separator and 200 characters, until the rest fits one name of at most 255.
    // From a start of 100 characters, 19 rounds reach 3919, and the "e" name takes the remaining
    // 160 after its separator: 4080. The rest cannot fall below 55, so that last name is not
    // empty.
    while (deepLength - deep.getFullPathName().length() - 1 > 255)
        deep = deep.getChildFile (juce::String::repeatedString ("d", 200));
    deep = deep.getChildFile (juce::String::repeatedString ("e", deepLength - deep.getFullPathName().length() - 1));
    ASSERT_EQ (deep.getFullPathName().length(), deepLength);
    ASSERT_TRUE (deep.createDirectory());
    const auto file = deep.getChildFile ("Settings.txt");
    {
        // Written directly, because replaceWithText goes through a temporary file too and would
        // fail at this depth. The block closes the stream before the save.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.writeText ("<Settings SkinName=\"Old\"/>", false, false, nullptr);
    }

    processor.state.productFolder = deep;
    juce::XmlElement settings ("Settings");
    settings.setAttribute ("SkinName", "New");
    processor.state.saveSettingsFile (&settings);
    EXPECT_EQ (file.loadFileAsString(), "<Settings SkinName=\"Old\"/>");

    // The same element now goes to a short path, which shows that the failure above came from the
    // path and not from the element.
    processor.state.productFolder = temp.get();
    temp.get().getChildFile ("Settings.txt").replaceWithText ("<Settings SkinName=\"Old\"/>");
    processor.state.saveSettingsFile (&settings);
    EXPECT_EQ (temp.get().getChildFile ("Settings.txt").loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Settings SkinName=\"New\"/>\r\n");
}
