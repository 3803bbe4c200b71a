#pragma once

#include <cstddef>

namespace tarvo
{
/** Whether the state text an LV2 host hands back can be decoded by JUCE 7.0.5's LV2 wrapper safely.

    The wrapper keeps the plug-in's state as JUCE's base-64 text, "<byte count>.<characters>", and sizes the
    decoded block by the count in front before decoding (MemoryBlock::fromBase64Encoding): a negative count
    throws std::bad_alloc through the host's call, a huge one allocates that much. The writer puts the
    decimal count of the bytes that the characters encode there, so a count that is not plain digits or
    exceeds what the characters can hold is refused. Text without the dot decodes to nothing and is
    harmless. */
class Lv2StateText
{
public:
    static bool isDecodable (const char* text, std::size_t size) noexcept;
};
}   // namespace tarvo
