#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace morvish
{
/** Parses outside XML (state blobs, settings and size files) with JUCE's XmlDocument, but only after a
    linear scan has shown that the text is a plain well-formed document on which the parser finishes in
    time linear in its length: nesting no deeper than maxDepth (each level is a stack frame), no DTD (a
    self-referring entity sends JUCE's expansion into endless recursion, and a file's DTD may name other
    files to read), matching tags, complete entity references. Processing instructions inside the root
    element, on which JUCE's parser can loop for ever, are removed before it sees the text. Anything else
    yields no element, as text that does not parse does. SafeXmlParser.cpp lists each construct. Every
    reader of outside XML goes through here. */
class SafeXmlParser
{
public:
    /** Our documents nest two levels; this leaves room and stays far from any thread's stack size. */
    static constexpr int maxDepth = 64;
    /** Far beyond any document of ours (one element per section, one attribute per parameter), and
        small enough that what a document may make stays within a few tens of MB. */
    static constexpr int maxElements = 65536;
    static constexpr int maxAttributes = 65536;
    static constexpr int maxAttributesPerElement = 2048;
    /** A settings file holds a handful of attributes. */
    static constexpr juce::int64 maxFileBytes = 1 << 20;

    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
    /** UTF-8 bytes, not necessarily terminated and not necessarily well formed; reads no byte outside
        [data, data + numBytes). */
    static std::unique_ptr<juce::XmlElement> parseUTF8 (const void* data, size_t numBytes);
    /** A file read the way XmlDocument reads one (byte-order marks honoured); larger than maxFileBytes,
        missing or unreadable gives no element. */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

    /** The bytes up to the first zero as a String of well-formed UTF-8, each byte that starts no valid
        sequence replaced by U+FFFD. JUCE's Strings keep UTF-8 bytes as given, and its parser steps over a
        malformed sequence's lead byte by the length the byte announces, past the end of the text. */
    static juce::String validUTF8 (const char* data, size_t numBytes);

    /** True when the scan accepts the text (see the class comment). */
    static bool isSafeToParse (const juce::String& text);
    /** The text XmlDocument is given for an accepted text: the text itself, or a copy without the
        processing instructions inside the root element. Nothing when the scan refuses it. */
    static std::optional<juce::String> makeSafeToParse (const juce::String& text);
};

}   // namespace morvish
