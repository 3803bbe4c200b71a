#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <vector>

namespace tarvo::test
{
/** A new folder under the system's temporary folder, made atomically (ctest runs tests in parallel
    processes), deleted with everything in it at the end of the scope. */
class TempFolder
{
public:
    explicit TempFolder (const char* prefix = "tarvo-test") : folder (makeUniqueFolder (prefix)) {}

    ~TempFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }

    static juce::File makeUniqueFolder (const char* prefix)
    {
        auto path = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix).getFullPathName() +
                    "-XXXXXX";
        std::vector<char> name (path.toRawUTF8(), path.toRawUTF8() + path.getNumBytesAsUTF8() + 1);
        return mkdtemp (name.data()) != nullptr ? juce::File (juce::String (name.data())) : juce::File();
    }

private:
    juce::File folder;
};

}   // namespace tarvo::test
