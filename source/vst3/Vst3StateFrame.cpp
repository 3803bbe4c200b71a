#include "vst3/Vst3StateFrame.h"

#include <algorithm>
#include <cstring>
#include <limits>

// Offsets and rules follow juce_VST3_Wrapper.cpp of JUCE 7.0.5: loadStateData, loadVST2VstWBlock,
// loadVST2CcnKBlock, loadVST3PresetFile and setStateInformation, and ValueTree::readFromStream for the
// wrapper's private data.

namespace tarvo
{
namespace
{
std::uint32_t bigEndian32 (const std::uint8_t* p) noexcept
{
    return (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | p[3];
}

std::uint32_t littleEndian32 (const std::uint8_t* p) noexcept
{
    return (std::uint32_t) p[3] << 24 | (std::uint32_t) p[2] << 16 | (std::uint32_t) p[1] << 8 | p[0];
}

std::uint64_t littleEndian64 (const std::uint8_t* p) noexcept
{
    return (std::uint64_t) littleEndian32 (p + 4) << 32 | littleEndian32 (p);
}

constexpr std::size_t bankHeaderSize = 160;   // the chunk starts at byte 160 of a "CcnK" bank
constexpr std::size_t bankChunkSizeOffset = 156;
constexpr char privateDataMagic[] = "JUCEPrivateData";
constexpr std::size_t privateMagicSize = sizeof (privateDataMagic) - 1;
constexpr std::size_t privateSuffixSize = privateMagicSize + 8;   // the magic and the 8-byte length before it
constexpr int maxPresetChunks = 16;   // a preset file holds one component chunk, perhaps a few
constexpr int maxTreeDepth = 32;      // nesting of trees and arrays in the private data

// What the reader makes of each item, in bytes with the allocator's overhead and the growth of the arrays
// that hold them (measured with JUCE 7.0.5: 16M child trees took 1.9 GB, 64M array values 2.2 GB).
constexpr std::size_t treeCost = 160;
constexpr std::size_t propertyCost = 48;
constexpr std::size_t arrayValueCost = 40;
constexpr std::size_t minimumBudget = 64 * 1024;
constexpr std::size_t maximumBudget = 256 * 1024 * 1024;
constexpr std::size_t budgetPerByte = 8;

/** Walks JUCE's binary ValueTree format as ValueTree::readFromStream reads it from a MemoryInputStream
    (which reads zeros once it is exhausted), refusing every count that would make that reader allocate or
    loop beyond what the data can hold, nesting deeper than a state needs, and data whose trees, values
    and texts would take more memory than a small multiple of its size (each byte can become an object
    of 40 to 160 bytes), at most maximumBudget. */
class ValueTreeWalk
{
public:
    ValueTreeWalk (const std::uint8_t* d, std::size_t n) noexcept
        : data (d), size (n), budget (n < maximumBudget / budgetPerByte
                                          ? (n * budgetPerByte > minimumBudget ? n * budgetPerByte : minimumBudget)
                                          : maximumBudget)
    {
    }

    enum class Tree
    {
        refused,
        invalid,   // no type: the reader returns an invalid tree, and its parent stops reading children
        read
    };

    Tree tree (int depth) noexcept
    {
        if (depth > maxTreeDepth)
            return Tree::refused;

        if (string() == 0)
            return Tree::invalid;
        if (! spend (treeCost))
            return Tree::refused;

        const auto numProperties = compressedInt();
        if (numProperties < 0)
            return Tree::read;   // the reader stops reading this tree
        if ((std::size_t) numProperties > remaining())
            return Tree::refused;

        for (int i = 0; i < numProperties; ++i)
            if (string() > 0 && (! spend (propertyCost) || ! var (depth + 1)))
                return Tree::refused;

        const auto numChildren = compressedInt();
        if (numChildren > 0 && (std::size_t) numChildren > remaining())
            return Tree::refused;   // the reader reserves room for them all first

        for (int i = 0; i < numChildren; ++i)
        {
            const auto child = tree (depth + 1);
            if (child != Tree::read)
                return child == Tree::refused ? Tree::refused : Tree::read;
        }
        return Tree::read;
    }

private:
    enum Marker
    {
        markerInt = 1,
        markerBoolTrue = 2,
        markerBoolFalse = 3,
        markerDouble = 4,
        markerString = 5,
        markerInt64 = 6,
        markerArray = 7,
        markerBinary = 8
    };

    std::size_t remaining() const noexcept { return size - position; }

    bool spend (std::size_t bytes) noexcept
    {
        if (bytes > budget)
            return false;
        budget -= bytes;
        return true;
    }

    std::uint8_t byte() noexcept { return position < size ? data[position++] : 0; }

    void skip (std::size_t n) noexcept { position += n < remaining() ? n : remaining(); }

    /** Reads up to and including a zero byte; returns the number of characters before it. */
    std::size_t string() noexcept
    {
        std::size_t length = 0;
        while (byte() != 0)
            ++length;
        return length;
    }

    int compressedInt() noexcept
    {
        const auto sizeByte = byte();
        const auto numBytes = (std::size_t) (sizeByte & 0x7f);
        if (sizeByte == 0 || numBytes > 4)
            return 0;
        if (numBytes > remaining())
        {
            skip (numBytes);
            return 0;
        }

        std::uint32_t value = 0;
        for (std::size_t i = 0; i < numBytes; ++i)
            value |= (std::uint32_t) byte() << (8 * i);
        const auto magnitude = (int) value;
        return (sizeByte & 0x80) != 0 ? (int) (0u - (std::uint32_t) magnitude) : magnitude;
    }

    bool var (int depth) noexcept
    {
        if (depth > maxTreeDepth)
            return false;

        const auto numBytes = compressedInt();
        if (numBytes <= 0)
            return true;

        switch (byte())
        {
            case markerInt:
                skip (4);
                return true;
            case markerInt64:
            case markerDouble:
                skip (8);
                return true;
            case markerBoolTrue:
            case markerBoolFalse:
                return true;
            case markerBinary:
                // The reader allocates the whole declared size before reading.
                if ((std::size_t) numBytes - 1 > remaining() || ! spend ((std::size_t) numBytes))
                    return false;
                skip ((std::size_t) numBytes - 1);
                return true;
            case markerArray:
            {
                const auto count = compressedInt();
                if (count > 0 && (std::size_t) count > remaining())
                    return false;   // each element is added even once the data is exhausted
                for (int i = 0; i < count; ++i)
                    if (! spend (arrayValueCost) || ! var (depth + 1))
                        return false;
                return true;
            }
            case markerString:
                // The reader copies what the data still holds of the text.
                if (! spend (std::min ((std::size_t) numBytes, remaining() + 1)))
                    return false;
                skip ((std::size_t) numBytes - 1);
                return true;
            default:
                skip ((std::size_t) numBytes - 1);
                return true;
        }
    }

    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
    std::size_t budget;
};
}   // namespace

bool Vst3StateFrame::isReadable (const void* data, std::size_t size) noexcept
{
    // The wrapper handles sizes as int.
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return false;

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    if (size >= 4)
    {
        if (std::memcmp (bytes, "VstW", 4) == 0)
            return isReadableVstW (bytes, size);
        if (std::memcmp (bytes, "CcnK", 4) == 0)
            return isReadableBank (bytes, size);
        if (std::memcmp (bytes, "VST3", 4) == 0)
        {
            const auto preset = checkPresetFile (bytes, size);
            if (preset != Preset::readAsChunk)
                return preset == Preset::readable;
        }
    }
    return isReadableChunk (bytes, size);
}

bool Vst3StateFrame::isReadableVstW (const std::uint8_t* data, std::size_t size) noexcept
{
    // "VstW", the length of the rest of the header, a version (read by a debug check) and the bank after it.
    if (size < 12)
        return false;
    // The wrapper reads the bank through a pointer to its struct: it must start on a 4-byte boundary.
    const auto headerLength = bigEndian32 (data + 4);
    if (headerLength > size - 8 || headerLength % 4 != 0)
        return false;
    const auto bank = (std::size_t) headerLength + 8;
    return isReadableBank (data + bank, size - bank);
}

bool Vst3StateFrame::isReadableBank (const std::uint8_t* data, std::size_t size) noexcept
{
    if (size < bankHeaderSize)
        return false;
    const auto chunkSize = (std::int32_t) bigEndian32 (data + bankChunkSizeOffset);
    if (chunkSize < 0)
        return false;
    const auto available = size - bankHeaderSize;
    return isReadableChunk (data + bankHeaderSize,
                            (std::size_t) chunkSize < available ? (std::size_t) chunkSize : available);
}

Vst3StateFrame::Preset Vst3StateFrame::checkPresetFile (const std::uint8_t* data, std::size_t size) noexcept
{
    if (size < 48)
        return Preset::readAsChunk;

    // The chunk list: "List", an entry count, then entries of an id, an offset and a size.
    const auto listOffset = (std::int32_t) littleEndian32 (data + 40);
    if (listOffset < 0 || (std::size_t) listOffset > size - 8)
        return Preset::unreadable;

    const auto entryCount = (std::int32_t) littleEndian32 (data + listOffset + 4);
    int chunksRead = 0;
    for (std::int64_t i = 0; i < entryCount; ++i)
    {
        const auto entry = (std::int64_t) listOffset + 8 + 20 * i;
        if (entry + 20 > (std::int64_t) size)
            return Preset::readAsChunk;
        if (std::memcmp (data + entry, "Comp", 4) != 0)
            continue;

        const auto offset = littleEndian64 (data + entry + 4);
        const auto length = littleEndian64 (data + entry + 12);
        if (offset + length > size)   // the wrapper's own test, in its unsigned arithmetic
            return Preset::readAsChunk;
        if (offset > size || length > size - offset || offset % 4 != 0 || ++chunksRead > maxPresetChunks)
            return Preset::unreadable;
        // The chunk is read as a "VstW" block whatever its first bytes say.
        if (! isReadableVstW (data + offset, (std::size_t) length))
            return Preset::unreadable;
    }
    return Preset::readable;
}

bool Vst3StateFrame::isReadableChunk (const std::uint8_t* data, std::size_t size) noexcept
{
    // The chunk ends with the wrapper's private data when it ends with its magic:
    // [the processor's state] [8 zero bytes] [private data] [its length, 8 bytes] "JUCEPrivateData"
    if (size < privateSuffixSize ||
        std::memcmp (data + size - privateMagicSize, privateDataMagic, privateMagicSize) != 0)
        return true;

    // The wrapper subtracts the suffix, the private data and the 8 bytes before it from the size, unchecked.
    const auto privateSize = littleEndian64 (data + size - privateSuffixSize);
    if (size < privateSuffixSize + 8 || privateSize > size - privateSuffixSize - 8)
        return false;
    const auto privateStart = size - privateSuffixSize - (std::size_t) privateSize;
    return privateSize == 0 || isReadablePrivateData (data + privateStart, (std::size_t) privateSize);
}

bool Vst3StateFrame::isReadablePrivateData (const std::uint8_t* data, std::size_t size) noexcept
{
    return ValueTreeWalk (data, size).tree (0) != ValueTreeWalk::Tree::refused;
}
}   // namespace tarvo
