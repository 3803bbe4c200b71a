#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Standard input and output as audio streams ("-"): copied through files so that the readers and writers
    can seek, with waits that notice a stop request at least ten times a second. */
class StandardStreams
{
public:
    /** Copies all of standard input into file. */
    static juce::Result readInputInto (const juce::File& file, const std::atomic<bool>& stop);
    /** Copies file to standard output. */
    static juce::Result writeOutputFrom (const juce::File& file, const std::atomic<bool>& stop);

    static bool inputIsTerminal();
    static bool outputIsTerminal();
};
