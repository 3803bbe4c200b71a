#include "lv2/Lv2StateText.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>

namespace
{
bool decodable (const std::string& text) { return tarvo::Lv2StateText::isDecodable (text.data(), text.size() + 1); }
}   // namespace

// Every text JUCE's own writer produces is accepted, whatever the size and content of the block.
TEST (Lv2StateText, AcceptsEveryTextJucesWriterProduces)
{
    juce::Random random (7);
    for (int size = 0; size < 600; ++size)
    {
        juce::MemoryBlock block ((size_t) size);
        random.fillBitsRandomly (block.getData(), block.getSize());
        const auto text = block.toBase64Encoding();
        EXPECT_TRUE (decodable (text.toStdString())) << size;
        // The size the host reports includes the terminating zero; without it the text is the same.
        EXPECT_TRUE (tarvo::Lv2StateText::isDecodable (text.toRawUTF8(), text.getNumBytesAsUTF8())) << size;
    }
}

TEST (Lv2StateText, RefusesCountsTheCharactersCannotHold)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        { "", true },
        { "no dot", true },
        { ".", true },
        { "0.", true },
        { "3.AAAA", true },
        { "4.AAAA", false },
        { "-5.AAAA", false },
        { "+3.AAAA", false },
        { " 3.AAAA", false },
        { "3x.AAAA", false },
        { "2147483647.", false },
        { "99999999999.AAAA", false },
        { "4294967295.", false },
        { "00000000003.AAAA", false },
        { "0000000003.AAAA", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (decodable (c.text), c.accepted) << '"' << c.text << '"';

    // Only the text before the first zero byte counts, as the wrapper reads it.
    const char withZero[] = { '3', '.', 'A', 0, 'A', 'A', 'A', 0 };
    EXPECT_FALSE (tarvo::Lv2StateText::isDecodable (withZero, sizeof (withZero)));
    EXPECT_FALSE (tarvo::Lv2StateText::isDecodable ("3.AAAA", 3));
    EXPECT_TRUE (tarvo::Lv2StateText::isDecodable (nullptr, 10));
}
