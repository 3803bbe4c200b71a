#include "state/SafeXmlParser.h"

#include "state/RegularFile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

// Shape of this file. Scanner reads the outside text once, with one cursor p: scanDocument skips the prolog
// (skipMisc), then alternates scanStartTag (the name, then scanAttributes -> scanAttribute -> readEntity,
// decodeValue) and scanContent (readEntity, skipMarkupInContent, scanEndTag) until the root's end tag. What it
// leaves out of JUCE's copy (cuts) and the values it decoded go to parseableText, which makes the copy, and
// to setDecodedValues, which puts the values into the elements JUCE parsed. SafeXmlParser's functions at the
// end tie these together.

namespace morvish
{
namespace
{
/* What JUCE 7.0.5's XmlDocument does with each kind of markup, and what the scan below makes of it.
   Only the scan sees the outside text; JUCE parses what the scan accepted (or the scan's copy of it).

   - Processing instruction inside the root element. XmlDocument::readChildElements skips white space,
     comments and PIs to look at what follows; when that is text it rolls back to the PI, but its text loop
     stops at any '<' that does not open a comment, so it ends where it began and loops for ever (with
     setEmptyTextElementsIgnored (false) it also appends an empty text element each time). A PI followed by
     markup or by the end of the input does not loop. Handled: such PIs carry nothing our documents use,
     so the scan hands JUCE a copy without them; the rest of the document loads as before.
   - PIs and comments before and after the root, comments and CDATA sections in content: skipped or read
     with one forward search each; accepted. An unterminated one is refused.
   - Entity reference: a name without a ';' sends readEntity searching for ';' through the rest of the
     input each time, so a run of '&' in content is quadratic; "&#x" at the end of the input steps past
     the terminator; a name holding markup is parsed again as elements. Refused unless it is a name or a
     decimal or hexadecimal code point up to U+10FFFF, closed by ';'.
   - Document type declaration: entities defined in it expand recursively (a self-reference never ends,
     nested ones grow exponentially) and "SYSTEM" names a file to read. Refused. In content, "<!" other
     than a comment or CDATA section is no element for JUCE; refused.
   - End tag without '>': each enclosing element searches the rest of the input again. Refused, as are
     end tags that do not match, and nesting deeper than maxDepth (one stack frame per level).
   - Attribute value with entity references: readQuotedString appends each reference to a String, which
     measures itself every time, so the time grows with the square of the value's length. Handled: the scan
     decodes such values itself (as readEntity does), JUCE parses the copy with the value left empty, and
     the decoded value is set afterwards. Two attributes of one name would make that ambiguous: refused.
     Numeric references with more digits than readEntity takes (8 hex, 12 decimal) are refused.
   - Size: each element and attribute is an object of tens of bytes, and each attribute name is kept in
     JUCE's global pool of identifiers. Beyond maxElements, maxAttributes or maxAttributesPerElement the
     text is refused; setting a decoded value searches the element's attributes, so that count bounds it.
   - Anything after the root element is never read by JUCE, so the scan stops there too. */
// The scan accepts a strict subset of what JUCE's XmlDocument accepts, in which both agree on where every
// element starts and ends, so the parser never recurses deeper than the scan counted.
class Scanner
{
public:
    explicit Scanner (const char* text) : p (text) {}

    bool scanDocument()
    {
        if (! skipMisc() || ! atRootStartTag())
            return false;

        OpenElements open;
        for (;;)
        {
            auto scan = scanStartTag (open);
            if (scan == Scan::goesOn)
                scan = scanContent (open);
            if (scan != Scan::goesOn)
                return scan == Scan::documentEnds;
        }
    }

private:
    /** Where a step of the scan leaves the document: refused, ended with the root's end, or going on. */
    enum class Scan
    {
        refused,
        documentEnds,
        goesOn
    };

    /** The elements whose start tag has been read and whose end tag has not: their names, the root first. */
    using OpenElements = std::vector<std::pair<const char*, size_t>>;

    // After the prolog: at the root's start tag (no document type declaration).
    bool atRootStartTag() const noexcept { return ! startsWith ("<!DOCTYPE") && *p == '<' && isNameChar (p[1]); }

    // At the '<' of a start tag: its name and attributes; an element with content stays open. An empty root
    // element ends the document.
    Scan scanStartTag (OpenElements& open)
    {
        if (++numElements > SafeXmlParser::maxElements)
            return Scan::refused;
        ++p;
        const auto* name = p;
        while (isNameChar (*p))
            ++p;
        const auto nameLength = (size_t) (p - name);

        bool hasContent = false;
        if (! scanAttributes (hasContent))
            return Scan::refused;

        if (hasContent)
        {
            if ((int) open.size() >= SafeXmlParser::maxDepth)
                return Scan::refused;
            open.emplace_back (name, nameLength);
            return Scan::goesOn;
        }
        return open.empty() ? Scan::documentEnds : Scan::goesOn;
    }

    // The content of the innermost open element up to the next start tag, at whose '<' it stops; the end
    // tags on the way close their elements, and the root's ends the document.
    Scan scanContent (OpenElements& open)
    {
        for (;;)
        {
            if (*p == 0)
                return Scan::refused;

            if (*p == '&')
            {
                if (! readEntity (nullptr))
                    return Scan::refused;
                continue;
            }

            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (isMarkupInContent())
            {
                if (! skipMarkupInContent())
                    return Scan::refused;
            }
            else if (p[1] == '/')
            {
                const auto scan = scanEndTag (open);
                if (scan != Scan::goesOn)
                    return scan;
            }
            else
            {
                return isNameChar (p[1]) ? Scan::goesOn : Scan::refused;
            }
        }
    }

    bool isMarkupInContent() const noexcept
    {
        return startsWith ("<!--") || startsWith ("<![CDATA[") || startsWith ("<?");
    }

    // At a comment, CDATA section or processing instruction in content: steps past it. The processing
    // instruction is also cut from JUCE's copy.
    bool skipMarkupInContent()
    {
        if (startsWith ("<!--"))
            return skipPast ("-->", 4);
        if (startsWith ("<![CDATA["))
            return skipPast ("]]>", 9);

        const auto* start = p;
        if (! skipPast ("?>", 2))
            return false;
        cuts.emplace_back (start, p);
        return true;
    }

    // At "</": the end tag of the innermost open element, which it closes.
    Scan scanEndTag (OpenElements& open)
    {
        p += 2;
        const auto* closeName = p;
        while (isNameChar (*p))
            ++p;

        const auto& expected = open.back();
        if ((size_t) (p - closeName) != expected.second ||
            std::memcmp (closeName, expected.first, expected.second) != 0)
            return Scan::refused;

        skipBlanks();
        if (*p++ != '>')
            return Scan::refused;

        open.pop_back();
        return open.empty() ? Scan::documentEnds : Scan::goesOn;
    }

    static bool isNameChar (char c) noexcept
    {
        // The ASCII part of JUCE's identifier characters; anything else in a name is refused.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == ':' || c == '.';
    }

    static bool isBlank (char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

    bool startsWith (const char* literal) const noexcept
    {
        return std::strncmp (p, literal, std::strlen (literal)) == 0;
    }

    void skipBlanks() noexcept
    {
        while (isBlank (*p))
            ++p;
    }

    bool skipPast (const char* terminator, size_t openerLength) noexcept
    {
        const auto* found = std::strstr (p + openerLength, terminator);
        if (found == nullptr)
            return false;

        p = found + std::strlen (terminator);
        return true;
    }

    // White space, comments and processing instructions (the XML declaration among them).
    bool skipMisc() noexcept
    {
        for (;;)
        {
            skipBlanks();

            if (startsWith ("<!--"))
            {
                if (! skipPast ("-->", 4))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! skipPast ("?>", 2))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    // At a '&': steps over one reference and, when out is given, writes what readEntity makes of it.
    bool readEntity (juce::MemoryOutputStream* out)
    {
        ++p;
        return *p == '#' ? readCharacterReference (out) : readNamedReference (out);
    }

    bool readCharacterReference (juce::MemoryOutputStream* out)
    {
        ++p;
        const bool hex = (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        // Only Unicode code points: JUCE turns larger numbers into characters that it then writes back as
        // negative numbers, which no parser reads. Nor more digits than readEntity reads.
        const int maxDigits = hex ? 8 : 12;
        long long value = 0;
        int count = 0;
        for (;; ++p, ++count)
        {
            const auto c = (juce::juce_wchar) (unsigned char) *p;
            const auto digit =
                hex ? juce::CharacterFunctions::getHexDigitValue (c) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            if (digit < 0)
                break;

            value = value * (hex ? 16 : 10) + digit;
            if (value > 0x10ffff || count >= maxDigits)
                return false;
        }

        if (count == 0 || *p++ != ';')
            return false;

        if (out != nullptr)
            *out << juce::String::charToString ((juce::juce_wchar) value);
        return true;
    }

    bool readNamedReference (juce::MemoryOutputStream* out)
    {
        const auto* name = p;
        while (isNameChar (*p))
            ++p;

        const auto length = (size_t) (p - name);
        if (length == 0 || *p++ != ';')
            return false;

        if (out != nullptr)
            writeNamedReference (*out, name, length);
        return true;
    }

    // The five predefined names in any letter case; any other name stands for itself (no DTD is accepted).
    static void writeNamedReference (juce::MemoryOutputStream& out, const char* name, size_t length)
    {
        static constexpr std::pair<const char*, char> predefined[] = {
            { "amp", '&' }, { "quot", '"' }, { "apos", '\'' }, { "lt", '<' }, { "gt", '>' }
        };

        for (const auto& [text, character] : predefined)
        {
            if (std::strlen (text) == length &&
                juce::CharacterFunctions::compareIgnoreCaseUpTo (juce::CharPointer_UTF8 (name),
                                                                 juce::CharPointer_ASCII (text), (int) length) == 0)
            {
                out << character;
                return;
            }
        }

        out.write (name, length);
    }

    // After a start tag's name: attributes, then "/>" (hasContent false) or ">" (hasContent true).
    bool scanAttributes (bool& hasContent)
    {
        namesOfElement.clear();

        for (;;)
        {
            skipBlanks();

            if (p[0] == '/' && p[1] == '>')
            {
                p += 2;
                hasContent = false;
                return true;
            }

            if (*p == '>')
            {
                ++p;
                hasContent = true;
                return true;
            }

            if (! scanAttribute())
                return false;
        }
    }

    bool scanAttribute()
    {
        if (! isNameChar (*p) || ++numAttributes > SafeXmlParser::maxAttributes ||
            (int) namesOfElement.size() >= SafeXmlParser::maxAttributesPerElement)
            return false;

        const auto* name = p;
        while (isNameChar (*p))
            ++p;

        const std::string_view nameText (name, (size_t) (p - name));
        if (! namesOfElement.insert (nameText).second)
            return false;

        skipBlanks();
        if (*p++ != '=')
            return false;

        skipBlanks();
        const char quote = *p++;
        if (quote != '"' && quote != '\'')
            return false;

        const auto* valueStart = p;
        bool hasReference = false;

        while (*p != quote)
        {
            if (*p == 0 || *p == '<')
                return false;

            if (*p == '&')
            {
                hasReference = true;
                if (! readEntity (nullptr))
                    return false;
            }
            else
            {
                ++p;
            }
        }

        if (hasReference)
            decodeValue (nameText, valueStart, p);

        ++p;
        return true;
    }

    // The value of an attribute that holds references, as readQuotedString would make it, in linear time.
    void decodeValue (std::string_view name, const char* start, const char* end)
    {
        juce::MemoryOutputStream value ((size_t) (end - start));
        const auto* resume = p;

        for (p = start; p < end;)
        {
            const auto* run = p;
            while (p < end && *p != '&')
                ++p;
            value.write (run, (size_t) (p - run));

            if (p < end)
                readEntity (&value);
        }

        p = resume;
        cuts.emplace_back (start, end);
        decoded.push_back (
            { numElements - 1, juce::String::fromUTF8 (name.data(), (int) name.size()), value.toUTF8() });
    }

public:
    struct DecodedAttribute
    {
        int element;   // start tags counted from 0 in document order
        juce::String name, value;
    };

    /** What the copy for JUCE leaves out, as [start, end) ranges in the text, in order: the processing
        instructions inside the root element and the values of the attributes in decoded. */
    std::vector<std::pair<const char*, const char*>> cuts;
    std::vector<DecodedAttribute> decoded;

private:
    const char* p;
    int numElements = 0;
    int numAttributes = 0;
    std::unordered_set<std::string_view> namesOfElement;
};

struct ParseableText
{
    juce::String text;
    std::vector<Scanner::DecodedAttribute> decoded;
};

/** The text that JUCE may parse: the text itself, or a copy without the processing instructions inside the
    root element and without the values the scan decoded; nothing when the scan refuses it. */
std::optional<ParseableText> parseableText (const juce::String& text)
{
    const auto* start = text.toRawUTF8();
    Scanner scanner (start);
    if (! scanner.scanDocument())
        return std::nullopt;

    if (scanner.cuts.empty())
        return ParseableText{ text, {} };

    juce::MemoryOutputStream copy ((size_t) text.getNumBytesAsUTF8());
    const auto* kept = start;
    for (const auto& [from, to] : scanner.cuts)
    {
        copy.write (kept, (size_t) (from - kept));
        kept = to;
    }
    copy.write (kept, std::strlen (kept));
    return ParseableText{ copy.toUTF8(), std::move (scanner.decoded) };
}

/** Sets the decoded values on the elements JUCE made, which it made in the order of their start tags. */
void setDecodedValues (juce::XmlElement& root, const std::vector<Scanner::DecodedAttribute>& decoded)
{
    auto next = decoded.begin();
    int ordinal = 0;
    std::vector<juce::XmlElement*> pending{ &root };

    while (! pending.empty() && next != decoded.end())
    {
        auto* element = pending.back();
        pending.pop_back();

        for (; next != decoded.end() && next->element == ordinal; ++next)
            element->setAttribute (next->name, next->value);
        ++ordinal;

        const auto firstChild = pending.size();
        for (auto* child : element->getChildIterator())
            if (! child->isTextElement())
                pending.push_back (child);
        std::reverse (pending.begin() + (std::ptrdiff_t) firstChild, pending.end());
    }
}
}   // namespace

juce::String SafeXmlParser::validUTF8 (const char* data, size_t numBytes)
{
    const auto* p = reinterpret_cast<const juce::uint8*> (data);
    const auto* end = p + numBytes;
    juce::MemoryOutputStream out (numBytes + 1);

    auto isContinuation = [&] (const juce::uint8* q) { return q < end && (*q & 0xc0) == 0x80; };
    // Valid bytes are copied in runs: a write per character made this the slowest step of a large load.
    const auto* run = p;

    while (p < end && *p != 0)
    {
        const auto lead = *p;
        int length = 0;

        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xc2 && lead <= 0xdf)
            length = isContinuation (p + 1) ? 2 : 0;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            const auto low = lead == 0xe0 ? 0xa0 : 0x80;
            const auto high = lead == 0xed ? 0x9f : 0xbf;
            length = (p + 1 < end && p[1] >= low && p[1] <= high && isContinuation (p + 2)) ? 3 : 0;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            const auto low = lead == 0xf0 ? 0x90 : 0x80;
            const auto high = lead == 0xf4 ? 0x8f : 0xbf;
            length = (p + 1 < end && p[1] >= low && p[1] <= high && isContinuation (p + 2) && isContinuation (p + 3))
                         ? 4
                         : 0;
        }

        if (length == 0)
        {
            out.write (run, (size_t) (p - run));
            out.write ("\xef\xbf\xbd", 3);   // U+FFFD in place of the byte
            run = ++p;
        }
        else
        {
            p += length;
        }
    }
    out.write (run, (size_t) (p - run));

    return juce::String::fromUTF8 (static_cast<const char*> (out.getData()), (int) out.getDataSize());
}

bool SafeXmlParser::isSafeToParse (const juce::String& text) { return Scanner (text.toRawUTF8()).scanDocument(); }

std::optional<juce::String> SafeXmlParser::makeSafeToParse (const juce::String& text)
{
    if (auto parseable = parseableText (text))
        return parseable->text;
    return std::nullopt;
}

std::unique_ptr<juce::XmlElement> SafeXmlParser::parse (const juce::String& text)
{
    return parseUTF8 (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> SafeXmlParser::parseUTF8 (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    auto parseable = parseableText (validUTF8 (static_cast<const char*> (data), numBytes));
    if (! parseable.has_value())
        return {};

    auto xml = juce::XmlDocument (parseable->text).getDocumentElement();
    if (xml != nullptr)
        setDecodedValues (*xml, parseable->decoded);
    return xml;
}

std::unique_ptr<juce::XmlElement> SafeXmlParser::parseFile (const juce::File& file)
{
    // A FIFO, device or folder under the name counts as no file.
    auto contents = RegularFile::read (file, maxFileBytes);
    if (! contents.has_value() || contents->isEmpty())
        return {};

    auto& data = *contents;
    const auto numRead = data.getSize();
    data.ensureSize (numRead + 4, true);
    const auto* bytes = static_cast<const char*> (data.getData());

    // As XmlDocument reads a file: UTF-16 when it starts with a byte-order mark, UTF-8 otherwise.
    if (numRead >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes) ||
                         juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return parse (juce::String::createStringFromData (bytes, (int) numRead));

    const size_t skip = juce::CharPointer_UTF8::isByteOrderMark (bytes) ? 3 : 0;
    if (skip >= numRead)
        return {};

    return parseUTF8 (bytes + skip, numRead - skip);
}

}   // namespace morvish
