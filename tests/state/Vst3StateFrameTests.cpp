#include "vst3/Vst3StateFrame.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

namespace
{
/** A chunk as JUCE's VST3 wrapper writes it: the processor's state, 8 zero bytes, the private data, its
    length and the magic. */
juce::MemoryBlock chunkWithPrivateData (const juce::MemoryBlock& privateData)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt (0);
    out.writeByte (0);
    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getSize());
    out.writeInt64 ((juce::int64) privateData.getSize());
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

juce::var randomValue (juce::Random& random, int depth)
{
    switch (random.nextInt (depth > 2 ? 6 : 7))
    {
        case 0:
            return random.nextInt();
        case 1:
            return random.nextInt64();
        case 2:
            return random.nextBool();
        case 3:
            return random.nextDouble();
        case 4:
            return juce::String::repeatedString ("x", random.nextInt (300));
        case 5:
        {
            juce::MemoryBlock block ((size_t) random.nextInt (300));
            random.fillBitsRandomly (block.getData(), block.getSize());
            return block;
        }
        default:
        {
            juce::Array<juce::var> array;
            for (int i = random.nextInt (5); --i >= 0;)
                array.add (randomValue (random, depth + 1));
            return array;
        }
    }
}

juce::ValueTree randomTree (juce::Random& random, int depth)
{
    juce::ValueTree tree ("T" + juce::String (random.nextInt (100)));
    for (int i = random.nextInt (6); --i >= 0;)
        tree.setProperty ("p" + juce::String (i), randomValue (random, depth), nullptr);
    if (depth < 5)
        for (int i = random.nextInt (4); --i >= 0;)
            tree.appendChild (randomTree (random, depth + 1), nullptr);
    return tree;
}
}   // namespace

// JUCE's own ValueTree writer is the oracle: whatever tree it writes as private data is readable.
TEST (Vst3StateFrame, AcceptsEveryPrivateDataJucesWriterProduces)
{
    juce::Random random (11);
    for (int round = 0; round < 300; ++round)
    {
        juce::MemoryOutputStream tree;
        randomTree (random, 0).writeToStream (tree);
        const auto chunk = chunkWithPrivateData (tree.getMemoryBlock());
        ASSERT_TRUE (tarvo::Vst3StateFrame::isReadable (chunk.getData(), chunk.getSize())) << round;
    }
}

TEST (Vst3StateFrame, RefusesLengthsThatPointOutsideTheData)
{
    juce::MemoryOutputStream bypass;
    juce::ValueTree ("JUCEPrivateData").setProperty ("Bypass", false, nullptr).writeToStream (bypass);
    const auto chunk = chunkWithPrivateData (bypass.getMemoryBlock());
    ASSERT_TRUE (tarvo::Vst3StateFrame::isReadable (chunk.getData(), chunk.getSize()));

    // The private data's length: every value larger than what precedes it is refused.
    const auto lengthAt = chunk.getSize() - 23;
    for (juce::uint64 length : { (juce::uint64) bypass.getDataSize() + 1, (juce::uint64) chunk.getSize(),
                                 (juce::uint64) -1, (juce::uint64) 1 << 63 })
    {
        auto damaged = chunk;
        damaged.copyFrom (&length, lengthAt, 8);
        EXPECT_EQ (tarvo::Vst3StateFrame::isReadable (damaged.getData(), damaged.getSize()),
                   length <= chunk.getSize() - 23 - 8)
            << length;
    }

    // A frame: "VstW" with its header length, then a bank whose chunk size is at byte 156.
    juce::MemoryOutputStream framed;
    framed.write ("VstW", 4);
    framed.writeIntBigEndian (8);
    framed.writeIntBigEndian (1);
    framed.writeIntBigEndian (0);
    juce::MemoryBlock bank (160, true);
    bank.copyFrom ("CcnK", 0, 4);
    const auto chunkSize = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) chunk.getSize());
    bank.copyFrom (&chunkSize, 156, 4);
    framed.write (bank.getData(), bank.getSize());
    framed.write (chunk.getData(), chunk.getSize());
    const auto state = framed.getMemoryBlock();
    ASSERT_TRUE (tarvo::Vst3StateFrame::isReadable (state.getData(), state.getSize()));

    struct Case
    {
        size_t offset;
        juce::uint32 value;
        bool readable;
    };
    const Case cases[] = {
        { 4, 0, true },
        { 4, (juce::uint32) (state.getSize() - 8 - 160) & ~3u, true },
        { 4, 2, false },   // the bank off a 4-byte boundary
        { 4, (juce::uint32) state.getSize() - 8 - 159, false },
        { 4, 0x7ffffff8u, false },
        { 4, 0xfffffff8u, false },
        { 16 + 156, 0, true },
        { 16 + 156, 0x7fffffffu, true },   // only the bytes present are used
        { 16 + 156, 0x80000000u, false },
        { 16 + 156, 0xffffffffu, false },
    };
    for (const auto& c : cases)
    {
        auto damaged = state;
        const auto bigEndian = juce::ByteOrder::swapIfLittleEndian (c.value);
        damaged.copyFrom (&bigEndian, c.offset, 4);
        EXPECT_EQ (tarvo::Vst3StateFrame::isReadable (damaged.getData(), damaged.getSize()), c.readable)
            << c.offset << ": " << c.value;
    }

    // Every cut inside the frame is refused; cuts after it leave no private data at the end and are readable.
    for (size_t size = 0; size < state.getSize(); ++size)
        EXPECT_EQ (tarvo::Vst3StateFrame::isReadable (state.getData(), size), size >= 16 + 160 || size < 4) << size;
}
