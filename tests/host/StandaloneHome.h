#pragma once

#include "host/ChildProcess.h"
#include "state/StateTestSupport.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tarvo::test
{
/** A temporary home folder for the built Standalone: its settings file (JUCE's PropertiesFile under
    ~/.config), a maker folder of its own, and the Standalone started there. */
class StandaloneHome
{
public:
    StandaloneHome();

    bool isReady() const { return home.get().isDirectory(); }
    juce::File getSettingsFile() const;
    juce::File getLogFile() const { return home.get().getChildFile ("standalone.log"); }

    /** The settings file as the Standalone reads and writes it. */
    std::unique_ptr<juce::PropertiesFile> openSettings() const;

    /** Starts the Standalone with HOME and the maker folder pointing here, plus the overrides. */
    std::unique_ptr<ChildProcess> start (std::vector<std::string> overrides = {}) const;

private:
    TempFolder home{ "tarvo-standalone-test" };
};
}   // namespace tarvo::test
