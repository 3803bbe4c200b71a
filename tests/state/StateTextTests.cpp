/*
 * Checks the text conversions of the state one at a time: integers, doubles, comma-separated lists
 * and base64 blocks. Tables of text and expected value cover the odd inputs, while the C library
 * and JUCE's MemoryBlock act as references for reading back.
 */
#include "state/StateText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <limits>

TEST (StateText, IntegersAreReadLikeAtoiButSaturate)
{
    // Reading stops at the first character that does not fit, so "3.9" gives 3, and "- 3" gives 0
    // because a digit must follow the sign directly. Beyond the range of int the result sticks at
    // the limit: 2147483648, one above INT_MAX, gives INT_MAX. The C function leaves that case
    // undefined.
    const std::pair<const char*, int> cases[] = {
        { "42", 42 },
        { "  -17x", -17 },
        { "+5", 5 },
        { "\t\n 8", 8 },
        { "", 0 },
        { "abc", 0 },
        { "- 3", 0 },
        { "3.9", 3 },
        { "2147483647", INT_MAX },
        { "2147483648", INT_MAX },
        { "99999999999999999999", INT_MAX },
        { "-2147483648", INT_MIN },
        { "-99999999999999999999", INT_MIN },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (morvish::parseInteger (text), expected) << text;
}

TEST (StateText, ShortestRoundTripTextReadsBackExactly)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0" },
        { 0.5, "0.5" },
        { -2.0, "-2" },
        { (double) 0.3f, "0.30000001192092896" },
        { (double) (600.0f / 788.0f), "0.7614213228225708" },
        { 1.0e-6, "1e-06" },
        { 1.0e20, "1e+20" },
        { std::numeric_limits<double>::denorm_min(), "5e-324" },
    };

    for (const auto& [value, text] : cases)
    {
        EXPECT_EQ (morvish::shortestRoundTripText (value), text);
        // The line above ties our text to the literal and this one ties the literal to the value,
        // so together they prove an exact round trip.
        EXPECT_EQ (std::strtod (text, nullptr), value) << text;
    }
}

TEST (StateText, ListsSplitAtEveryComma)
{
    juce::Array<float> reals;
    // Six fields give six entries: the empty one and the two that are not finite become 0, so the
    // later positions do not shift.
    morvish::parseRealList ("0.5,-1,,2e3,nan,inf", reals);
    EXPECT_EQ (reals, juce::Array<float> ({ 0.5f, -1.0f, 0.0f, 2000.0f, 0.0f, 0.0f }));

    // The array still holds six entries here: the parser must replace them, and empty text means
    // no entries, not a single 0.
    morvish::parseRealList ("", reals);
    EXPECT_TRUE (reals.isEmpty());

    juce::Array<int> ints;
    // A trailing comma opens one more field, which reads as 0 and is then written out below.
    morvish::parseIntList ("3,1,", ints);
    EXPECT_EQ (ints, juce::Array<int> ({ 3, 1, 0 }));

    EXPECT_EQ (morvish::intListToText (ints), "3,1,0");
    EXPECT_EQ (morvish::realListToText ({ 0.5f, 1.0f, 0.1f }),
               juce::String (0.5) + "," + juce::String (1.0) + "," + juce::String ((double) 0.1f));
}

TEST (StateText, Base64DecodesExactlyWhatMemoryBlockDecodes)
{
    // The fixed seed makes a failure repeatable.
    juce::Random random (1234);

    // Base64 packs three bytes into four characters; sizes 0 to 5 cover each remainder on both
    // sides of a full group.
    for (int size : { 0, 1, 2, 3, 4, 5, 17, 100, 1001 })
    {
        juce::MemoryBlock original ((size_t) size);
        for (int i = 0; i < size; ++i)
            static_cast<juce::uint8*> (original.getData())[i] = (juce::uint8) random.nextInt (256);

        const auto text = original.toBase64Encoding();
        juce::MemoryBlock decoded;
        ASSERT_TRUE (morvish::decodeBase64Block (text, decoded));
        ASSERT_EQ (decoded.getSize(), original.getSize());
        if (size > 0)
        {
            EXPECT_EQ (decoded, original) << size;
        }
    }

    // Characters inside the table's range but outside the alphabet, and characters outside it.
    for (const char* text : { "6.ABCD,-/:;EF", "3.A B\nC~D|", "3.++++" })
    {
        juce::MemoryBlock juceDecoded, ours;
        // JUCE decodes first and must accept the text, so its bytes can serve as the expected
        // result.
        ASSERT_TRUE (juceDecoded.fromBase64Encoding (text));
        ASSERT_TRUE (morvish::decodeBase64Block (text, ours)) << text;
        EXPECT_EQ (ours, juceDecoded) << text;
    }
}

TEST (StateText, Base64CountsThatTheTextCannotCarryFail)
{
    // Known content, so that the loop can show that a failed decode leaves the output as it was.
    juce::MemoryBlock result ("keep", 4);

    // The number before the dot is the byte count. Four characters carry 24 bits, three bytes, so
    // a count of 5 must fail, as must a negative count or one above INT_MAX.
    for (const char* text : { "no dot", "-1.AAAA", "1000000000.AAAA", "2147483648.", "5.AAAA" })
    {
        EXPECT_FALSE (morvish::decodeBase64Block (text, result)) << text;
        EXPECT_EQ (result, juce::MemoryBlock ("keep", 4));
    }
}
