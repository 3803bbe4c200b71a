#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace morvish
{
/** Reading and writing the value encodings of the state document and the editor's size file. Everything
    here treats its text as outside input: no overflow, no allocation beyond the size of the text. */

/** Reads an integer the way C's atoi does (blanks, an optional sign, digits up to the first non-digit;
    none gives 0), but saturates at the int range instead of overflowing. */
int parseInteger (juce::StringRef text) noexcept;
int parseInteger (const char* start, const char* end) noexcept;

/** Calls visit (start, end) for each comma-separated token of text, in order; the empty text has no
    tokens, "1," has two. The pointers stay valid while text lives. */
void forEachToken (const juce::String& text, const std::function<void (const char*, const char*)>& visit);

/** The real value of a token (String::getDoubleValue), or fallback when it is not finite. */
double parseReal (const char* start, const char* end, double fallback);

/** True when the whole text, blanks around it aside, is one decimal real number ("0.5", "-1e-3", "inf"):
    what String::getDoubleValue reads without stopping early. "0,5" and "0x10" are not. */
bool isWholeRealText (juce::StringRef text) noexcept;

/** The shortest decimal text that reads back to exactly the same double, whatever the locale. */
juce::String shortestRoundTripText (double value);

/** Values joined with "," and no spaces: reals as juce::String (double), integers in decimal. */
juce::String realListToText (const juce::Array<float>& values);
juce::String intListToText (const juce::Array<int>& values);

/** Replaces values with the tokens of text; a token that is not a finite number becomes 0. */
void parseRealList (const juce::String& text, juce::Array<float>& values);
void parseIntList (const juce::String& text, juce::Array<int>& values);

/** The first child whose tag equals tag ignoring case, or null. */
const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& root, juce::StringRef tag);

/** The integer attribute, or fallback when absent. */
int readIntAttribute (const juce::XmlElement& xml, juce::StringRef name, int fallback);
/** The real attribute, or fallback when absent or not finite. */
double readRealAttribute (const juce::XmlElement& xml, juce::StringRef name, double fallback);

/** Decodes JUCE's MemoryBlock base-64 text form exactly as MemoryBlock::fromBase64Encoding reads it,
    except that a byte count which is negative or larger than the characters can carry fails instead of
    allocating it. Returns false, leaving result untouched, when the text cannot be decoded. */
bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& result);

}   // namespace morvish
