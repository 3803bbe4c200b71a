/*
 * Parses a preset held in memory from its fixed 48-byte header to the chunk list at its end, then
 * copies each listed chunk into a map. Any failed check discards the whole result.
 */
#include "host/Vst3PresetFile.h"

namespace tarvo::test
{
std::optional<Vst3PresetFile> Vst3PresetFile::read (const juce::MemoryBlock& file)
{
    const auto* data = static_cast<const char*> (file.getData());
    const auto size = (juce::int64) file.getSize();
    if (size < 48 || std::memcmp (data, "VST3", 4) != 0 || juce::ByteOrder::littleEndianInt (data + 4) != 1)
        return {};

    Vst3PresetFile result;
    result.classId = juce::String (data + 8, 32);
    const auto listOffset = (juce::int64) juce::ByteOrder::littleEndianInt64 (data + 40);
    if (listOffset < 48 || listOffset + 8 > size || std::memcmp (data + listOffset, "List", 4) != 0)
        return {};

    const auto count = (juce::int64) juce::ByteOrder::littleEndianInt (data + listOffset + 4);
    // The list must end exactly at the end of the file: two entries at offset 148 need 148 + 8 +
    // 40 = 196 bytes.
    if (listOffset + 8 + count * 20 != size)
        return {};

    for (juce::int64 i = 0; i < count; ++i)
    {
        const auto* entry = data + listOffset + 8 + i * 20;
        const auto offset = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 12);
        if (offset < 48 || length < 0 || offset + length > listOffset)
            return {};
        // The block copies its bytes, so the result outlives the file; a repeated id replaces the
        // earlier chunk.
        result.chunks[juce::String (entry, 4)] = juce::MemoryBlock (data + offset, (size_t) length);
    }
    return result;
}

}   // namespace tarvo::test
