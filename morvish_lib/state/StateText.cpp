/*
 * Converts between text and the integers, reals, lists and binary blocks of a state document.
 * forEachToken splits a list in place and hands out pointer ranges, which the list readers pass to
 * parseInteger or parseReal; the attribute readers add a fallback for absent values. The functions
 * keep no state between calls, and malformed input ends in a fallback, a limit value or false.
 */
#include "state/StateText.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace morvish
{
namespace
{
bool isCBlank (char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The inverse of JUCE's ".ABC...+" alphabet, indexed by character - 43, as MemoryBlock reads it:
// characters inside this range but outside the alphabet count as 0, characters outside it are skipped.
constexpr int base64Offset = 43;
constexpr unsigned char base64Decoding[] = { 63, 0,  0,  0,  0,  53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 0,
                                             0,  0,  0,  0,  0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                             11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                             0,  0,  0,  0,  0,  0,  27, 28, 29, 30, 31, 32, 33, 34, 35, 36,
                                             37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52 };

// The result -1 tells the caller to skip the character, while 0 still contributes six bits. Both
// passes of decodeBase64Block use this function, so the count and the decoding agree.
int base64Value (juce::juce_wchar c) noexcept
{
    const auto index = (int) c - base64Offset;
    return juce::isPositiveAndBelow (index, (int) sizeof (base64Decoding)) ? (int) base64Decoding[index] : -1;
}
}   // namespace

int parseInteger (const char* start, const char* end) noexcept
{
    auto p = start;
    while (p < end && isCBlank (*p))
        ++p;

    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = (*p++ == '-');

    long long magnitude = 0;
    // The magnitude is kept positive in a wider type because that of INT_MIN is one more than
    // INT_MAX.
    const long long limit = negative ? -(long long) INT_MIN : (long long) INT_MAX;

    // Clamping at each digit keeps the product far inside 64 bits: "99999999999" stays at
    // 2147483647 once it gets there.
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        magnitude = juce::jmin (limit, magnitude * 10 + (*p - '0'));

    return (int) (negative ? -magnitude : magnitude);
}

int parseInteger (juce::StringRef text) noexcept
{
    const auto* start = text.text.getAddress();
    return parseInteger (start, start + std::strlen (start));
}

void forEachToken (const juce::String& text, const std::function<void (const char*, const char*)>& visit)
{
    // Without this return the loop would visit one empty token.
    if (text.isEmpty())
        return;

    const auto* start = text.toRawUTF8();
    const auto* end = start + text.getNumBytesAsUTF8();

    for (auto* tokenStart = start;;)
    {
        auto* tokenEnd = tokenStart;
        while (tokenEnd < end && *tokenEnd != ',')
            ++tokenEnd;

        visit (tokenStart, tokenEnd);

        // A comma at the very end leaves tokenStart equal to end, so one more pass visits an empty
        // token before the loop stops here.
        if (tokenEnd == end)
            break;

        tokenStart = tokenEnd + 1;
    }
}

double parseReal (const char* start, const char* end, double fallback)
{
    // The token is followed by a comma or more text, not a zero, so it is copied into a String of
    // its own before it is read. An empty token reads as 0, not as fallback.
    const auto value = juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end)).getDoubleValue();
    return std::isfinite (value) ? value : fallback;
}

bool isWholeRealText (juce::StringRef text) noexcept
{
    const auto* start = text.text.getAddress();
    const auto* end = start + std::strlen (start);
    while (start < end && isCBlank (*start))
        ++start;
    while (end > start && isCBlank (end[-1]))
        --end;
    // from_chars does not accept a leading plus sign, so it is stepped over.
    if (start < end && *start == '+')
        ++start;

    double value = 0.0;
    // from_chars ignores the locale and stops at the first character that does not fit: for "0,5"
    // that is the comma, so ptr falls short of end. A number beyond the range of a double, such as
    // "1e999", still counts as a number.
    const auto result = std::from_chars (start, end, value);
    return start < end && result.ptr == end &&
           (result.ec == std::errc() || result.ec == std::errc::result_out_of_range);
}

juce::String shortestRoundTripText (double value)
{
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room. to_chars writes no terminator, hence the explicit length below.
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    return juce::String (text, (size_t) (result.ptr - text));
}

// Streams, not Strings: a String measures itself at each append, which made long lists quadratic.
juce::String realListToText (const juce::Array<float>& values)
{
    juce::MemoryOutputStream text;
    for (int i = 0; i < values.size(); ++i)
    {
        if (i > 0)
            text << ",";
        text << juce::String ((double) values.getUnchecked (i));
    }
    return text.toUTF8();
}

juce::String intListToText (const juce::Array<int>& values)
{
    juce::MemoryOutputStream text;
    for (int i = 0; i < values.size(); ++i)
    {
        if (i > 0)
            text << ",";
        text << values.getUnchecked (i);
    }
    return text.toUTF8();
}

void parseRealList (const juce::String& text, juce::Array<float>& values)
{
    values.clearQuick();
    // Empty tokens keep their place in the list: "1,,2" gives 1, 0 and 2.
    forEachToken (text,
                  [&values] (const char* start, const char* end) { values.add ((float) parseReal (start, end, 0.0)); });
}

void parseIntList (const juce::String& text, juce::Array<int>& values)
{
    values.clearQuick();
    forEachToken (text, [&values] (const char* start, const char* end) { values.add (parseInteger (start, end)); });
}

const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& root, juce::StringRef tag)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

int readIntAttribute (const juce::XmlElement& xml, juce::StringRef name, int fallback)
{
    return xml.hasAttribute (name) ? parseInteger (xml.getStringAttribute (name)) : fallback;
}

double readRealAttribute (const juce::XmlElement& xml, juce::StringRef name, double fallback)
{
    // The test is needed because an absent attribute would read as empty text and so as 0, hiding
    // the fallback.
    if (! xml.hasAttribute (name))
        return fallback;

    const auto value = xml.getStringAttribute (name).getDoubleValue();
    return std::isfinite (value) ? value : fallback;
}

bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& result)
{
    // The first dot ends the byte count; later dots belong to the encoded characters.
    const auto dot = text.indexOfChar ('.');
    if (dot < 0)
        return false;

    const auto* start = text.toRawUTF8();
    // dot counts characters, not bytes, so the byte length of the substring gives the end of the
    // count.
    const auto declared = parseInteger (start, start + text.substring (0, dot).getNumBytesAsUTF8());
    if (declared < 0)
        return false;

    const auto payload = text.getCharPointer() + dot + 1;

    // The first pass counts the characters that carry six bits each. Four of them carry three
    // bytes, so a declared count of 4 would be refused.
    size_t usable = 0;
    for (auto p = payload; ! p.isEmpty();)
        if (base64Value (p.getAndAdvance()) >= 0)
            ++usable;

    // A count that the characters cannot fill means damaged text; JUCE would allocate it regardless.
    if ((size_t) declared > usable * 6 / 8)
        return false;

    juce::MemoryBlock decoded ((size_t) declared, true);
    auto* out = static_cast<unsigned char*> (decoded.getData());
    size_t written = 0;
    juce::uint32 bits = 0;
    int numBits = 0;

    for (auto p = payload; ! p.isEmpty() && written < (size_t) declared;)
    {
        const auto value = base64Value (p.getAndAdvance());
        if (value < 0)
            continue;

        // The first character supplies the lowest bits, and each new value goes above those still
        // waiting. Values 1 and 2 make 1 + 2 * 64 = 129 in 12 bits: byte 129 is written and four
        // bits wait for the next character.
        bits |= (juce::uint32) value << numBits;
        numBits += 6;

        if (numBits >= 8)
        {
            out[written++] = (unsigned char) (bits & 0xff);
            bits >>= 8;
            numBits -= 8;
        }
    }

    // Bits left over fill the start of the next byte, as MemoryBlock::setBitRange does.
    if (written < (size_t) declared && numBits > 0)
        out[written] = (unsigned char) (bits & 0xff);

    // The caller's block is first touched here, after the last possible refusal.
    result = std::move (decoded);
    return true;
}

}   // namespace morvish
