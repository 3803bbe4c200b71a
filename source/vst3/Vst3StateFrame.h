#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo
{
/** Whether the component state a VST3 host hands over can be read by JUCE 7.0.5's VST3 wrapper without
    reading outside it.

    The wrapper's reader trusts every length it finds: the "VstW" header length, the "CcnK" bank's chunk
    size, the chunk list of a ".vstpreset" file, the 8-byte length of its private data at the end of the
    chunk and the counts inside that private data (a JUCE ValueTree). This class follows the same path
    through the bytes and answers false as soon as one of those would point outside the data, be negative,
    make the wrapper allocate or loop far beyond the size of the data, or place the bank (which the wrapper
    reads through a pointer to its struct) off a 4-byte boundary. A state it accepts is handed to the
    wrapper unchanged, so every state the wrapper could read before loads exactly as before. */
class Vst3StateFrame
{
public:
    static bool isReadable (const void* data, std::size_t size) noexcept;

private:
    enum class Preset
    {
        readable,
        unreadable,
        readAsChunk   // the wrapper gives up on the preset and hands the whole data to the chunk reader
    };

    static bool isReadableVstW (const std::uint8_t* data, std::size_t size) noexcept;
    static bool isReadableBank (const std::uint8_t* data, std::size_t size) noexcept;
    static Preset checkPresetFile (const std::uint8_t* data, std::size_t size) noexcept;
    static bool isReadableChunk (const std::uint8_t* data, std::size_t size) noexcept;
    static bool isReadablePrivateData (const std::uint8_t* data, std::size_t size) noexcept;
};
}   // namespace tarvo
