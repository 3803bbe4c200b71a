/*
 * Builds a fixed list of 88 blocks, eight in a row for each of eleven sizes, so that each run
 * replays the same changes, bypasses and buffer layouts.
 */
#include "realtime/RealtimeBlocks.h"

namespace tarvo::test
{
namespace
{
constexpr int blockSizes[] = { 1, 2, 3, 7, 16, 64, 100, 511, 512, 1024, realtimeMaxBlockSize };
constexpr int blocksPerSize = 8;
constexpr int numTypes = 8;
}   // namespace

std::vector<RealtimeBlock> makeRealtimeBlocks()
{
    std::vector<RealtimeBlock> blocks;
    int index = 0;
    for (const auto size : blockSizes)
    {
        for (int i = 0; i < blocksPerSize; ++i, ++index)
        {
            RealtimeBlock block;
            block.numSamples = size;
            // 7 and 19 are coprime: a different amount in each block, spread over the whole range.
            block.amount = 0.05f + 0.9f * (float) ((index * 7) % 19) / 18.0f;
            // There are as many types as blocks per size, so each size meets all eight.
            block.type = 1 + index % numTypes;
            // Block 2 has the product bypass alone, 4 the host's alone, 5 both.
            block.productBypass = i == 2 || i == 5;
            block.hostBypass = i == 4 || i == 5;
            block.separateOutput = index % 2 == 1;
            blocks.push_back (block);
        }
    }
    return blocks;
}

}   // namespace tarvo::test
