#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// What every fuzz target provides; libFuzzer calls it, and so does the corpus replay of the normal suite.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace tarvo::fuzz
{
/** A broken promise: stops the fuzzer (and the replay) with the input that broke it. */
inline void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

/** A copy of the document without its text: the elements and attributes that the product's readers use
    and its writers write. (JUCE's single-line writer dereferences a null line end when an element with
    attributes follows text, which the product's own documents never hold.) */
inline std::unique_ptr<juce::XmlElement> elementsOnly (const juce::XmlElement& xml)
{
    auto copy = std::make_unique<juce::XmlElement> (xml);
    std::vector<juce::XmlElement*> pending{ copy.get() };
    while (! pending.empty())
    {
        auto* element = pending.back();
        pending.pop_back();
        element->deleteAllTextElements();
        for (auto* child : element->getChildIterator())
            pending.push_back (child);
    }
    return copy;
}

/** True when the document, written as the product writes a state (one line, with the XML declaration)
    and read again by read, gives the same elements and attributes. */
template <typename Read>
bool readsBackTheSame (const juce::XmlElement& xml, Read&& read)
{
    const auto elements = elementsOnly (xml);
    const auto again = read (elements->toString (juce::XmlElement::TextFormat().singleLine()));
    return again != nullptr && again->isEquivalentTo (elements.get(), false);
}
}   // namespace tarvo::fuzz
