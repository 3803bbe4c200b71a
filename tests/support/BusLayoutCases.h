#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

namespace tarvo::test
{
/** A main input and output bus and whether the plug-in takes them. */
struct BusLayoutCase
{
    juce::AudioChannelSet input, output;
    bool accepted;

    std::string describe() const { return (input.getDescription() + " -> " + output.getDescription()).toStdString(); }
};

/** The layouts a host may offer: the plug-in takes matching mono or stereo buses and nothing else, whether it
    is asked directly or through a format's wrapper. */
inline std::vector<BusLayoutCase> makeBusLayoutCases()
{
    using Set = juce::AudioChannelSet;
    return {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::create5point1(), false },
        { Set::create5point1(), Set::stereo(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };
}

}   // namespace tarvo::test
