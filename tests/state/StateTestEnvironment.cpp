// Every processor that a test builds, the hosted bundles included, reads and may create "Settings.txt" in
// its product folder. Before any test runs, point the maker folder at an empty temporary folder, so that
// no test touches the real common application-data folder; tests that want files there set their own.

#include "state/PluginState.h"

#include <cstdlib>

namespace
{
class MakerFolderForTests
{
public:
    MakerFolderForTests()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("tarvo-tests-maker", {}, false))
    {
        folder.createDirectory();
        setenv (morvish::PluginState::makerFolderVariable, folder.getFullPathName().toRawUTF8(), 1);
    }

    ~MakerFolderForTests() { folder.deleteRecursively(); }

private:
    juce::File folder;
};

const MakerFolderForTests makerFolderForTests;
} // namespace
