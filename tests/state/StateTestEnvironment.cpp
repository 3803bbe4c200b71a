// Every processor that a test builds, the hosted bundles included, reads and may create "Settings.txt" in
// its product folder. Before any test runs, point the maker folder at an empty temporary folder, so that
// no test touches the real common application-data folder; tests that want files there set their own.

#include "state/StateTestSupport.h"

namespace
{
class MakerFolderForTests
{
public:
    MakerFolderForTests()
    {
        setenv (morvish::PluginState::makerFolderVariable, folder.get().getFullPathName().toRawUTF8(), 1);
    }

private:
    tarvo::test::TempFolder folder{ "tarvo-tests-maker" };
};

const MakerFolderForTests makerFolderForTests;
}   // namespace
