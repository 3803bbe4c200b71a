#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace tarvo::test
{
/** Something other than a regular file under a name the plug-in reads and writes in its shared folder,
    as another user of the folder (or a careless one) can put it there. */
struct FolderHazard
{
    enum class Kind
    {
        fifo,
        loopingLink,
        danglingLink,
        linkToFolder,
        emptyFolder
    };

    Kind kind;
    const char* what;

    /** Makes it under that name; false when the system refused. */
    bool make (const juce::File& file) const;
    /** The entry as lstat sees it (kind and link target), to compare before and after. */
    static std::string describe (const juce::File& file);

    static std::vector<FolderHazard> all();
};

}   // namespace tarvo::test
