#include "state/SafeXmlParser.h"

#include <cstring>
#include <vector>

namespace morvish
{
namespace
{
// The scan accepts a strict subset of what JUCE's XmlDocument accepts, in which both agree on where every
// element starts and ends, so the parser never recurses deeper than the scan counted.
class Scanner
{
public:
    explicit Scanner (const char* text) : p (text) {}

    bool scanDocument()
    {
        if (! skipMisc())
            return false;

        if (startsWith ("<!DOCTYPE") || *p != '<' || ! isNameChar (p[1]))
            return false;

        std::vector<std::pair<const char*, size_t>> open;

        for (;;)
        {
            // At the '<' of a start tag.
            ++p;
            const auto* name = p;
            while (isNameChar (*p))
                ++p;
            const auto nameLength = (size_t) (p - name);

            bool hasContent = false;
            if (! scanAttributes (hasContent))
                return false;

            if (hasContent)
            {
                if ((int) open.size() >= SafeXmlParser::maxDepth)
                    return false;
                open.emplace_back (name, nameLength);
            }
            else if (open.empty())
            {
                return true;
            }

            // Content of the innermost open element, up to the next start tag.
            for (;;)
            {
                if (*p == 0)
                    return false;

                if (*p == '&')
                {
                    if (! skipEntity())
                        return false;
                    continue;
                }

                if (*p != '<')
                {
                    ++p;
                    continue;
                }

                if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->", 4))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    if (! skipPast ("]]>", 9))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    if (! skipPast ("?>", 2))
                        return false;
                }
                else if (p[1] == '/')
                {
                    p += 2;
                    const auto* closeName = p;
                    while (isNameChar (*p))
                        ++p;

                    const auto& expected = open.back();
                    if ((size_t) (p - closeName) != expected.second
                        || std::memcmp (closeName, expected.first, expected.second) != 0)
                        return false;

                    skipBlanks();
                    if (*p++ != '>')
                        return false;

                    open.pop_back();
                    if (open.empty())
                        return true;
                }
                else if (isNameChar (p[1]))
                {
                    break;
                }
                else
                {
                    return false;
                }
            }
        }
    }

private:
    static bool isNameChar (char c) noexcept
    {
        // The ASCII part of JUCE's identifier characters; anything else in a name is refused.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.';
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

    bool skipEntity() noexcept
    {
        ++p;
        int count = 0;

        if (*p == '#')
        {
            ++p;
            const bool hex = (*p == 'x' || *p == 'X');
            if (hex)
                ++p;

            while (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p) >= 0
                       : (*p >= '0' && *p <= '9'))
            {
                ++p;
                ++count;
            }

            if (count == 0 || count > (hex ? 8 : 12))
                return false;
        }
        else
        {
            while (isNameChar (*p))
            {
                ++p;
                ++count;
            }

            if (count == 0)
                return false;
        }

        return *p++ == ';';
    }

    // After a start tag's name: attributes, then "/>" (hasContent false) or ">" (hasContent true).
    bool scanAttributes (bool& hasContent)
    {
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

            if (! isNameChar (*p))
                return false;

            while (isNameChar (*p))
                ++p;

            skipBlanks();
            if (*p++ != '=')
                return false;

            skipBlanks();
            const char quote = *p++;
            if (quote != '"' && quote != '\'')
                return false;

            while (*p != quote)
            {
                if (*p == 0 || *p == '<')
                    return false;

                if (*p == '&')
                {
                    if (! skipEntity())
                        return false;
                }
                else
                {
                    ++p;
                }
            }

            ++p;
        }
    }

    const char* p;
};
} // namespace

bool SafeXmlParser::isSafeToParse (const juce::String& text)
{
    return Scanner (text.toRawUTF8()).scanDocument();
}

std::unique_ptr<juce::XmlElement> SafeXmlParser::parse (const juce::String& text)
{
    if (! isSafeToParse (text))
        return {};

    return juce::XmlDocument (text).getDocumentElement();
}

std::unique_ptr<juce::XmlElement> SafeXmlParser::parseUTF8 (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    // The UTF-8 decoder looks past a truncated sequence at the end for continuation bytes: give it zeros
    // to find there instead of whatever follows the host's buffer.
    juce::MemoryBlock padded (numBytes + 4, true);
    padded.copyFrom (data, 0, numBytes);

    return parse (juce::String::fromUTF8 (static_cast<const char*> (padded.getData()), (int) numBytes));
}

std::unique_ptr<juce::XmlElement> SafeXmlParser::parseFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return {};

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    juce::MemoryBlock data;
    const auto numRead = in.readIntoMemoryBlock (data, maxFileBytes + 1);
    if (numRead == 0 || (juce::int64) numRead > maxFileBytes)
        return {};

    data.ensureSize (numRead + 4, true);
    const auto* bytes = static_cast<const char*> (data.getData());

    // As XmlDocument reads a file: UTF-16 when it starts with a byte-order mark, UTF-8 otherwise.
    if (numRead >= 2
        && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
            || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return parse (juce::String::createStringFromData (bytes, (int) numRead));

    size_t skip = juce::CharPointer_UTF8::isByteOrderMark (bytes) ? 3 : 0;
    if (skip >= numRead)
        return {};

    return parse (juce::String::fromUTF8 (bytes + skip, (int) (numRead - skip)));
}

} // namespace morvish
