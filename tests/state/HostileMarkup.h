#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace tarvo::test
{
/** Markup on which JUCE's XmlDocument loops, recurses or slows down quadratically, or which comes near
    that, each placed in every position of a small document of a reader. A table for the tests of each
    reader: what must load, what must be refused, and that no load hangs. */
namespace hostile
{
enum Position
{
    beforeTheRoot,
    startOfContent,   // followed by text
    afterText,        // between two runs of text
    afterAChild,      // last in the content, before the end tag
    afterTheRoot,
    numPositions
};

inline const char* positionName (int position)
{
    static const char* const names[] = { "before the root", "at the start of the content", "after text",
                                         "after a child element", "after the root" };
    return names[position];
}

struct Construct
{
    const char* name;
    std::string text;
    /** Whether the reader gets the document's values with the construct at each position. */
    std::array<bool, numPositions> loads;
};

constexpr std::array<bool, numPositions> everywhere{ true, true, true, true, true };
constexpr std::array<bool, numPositions> onlyAfterTheRoot{ false, false, false, false, true };
constexpr std::array<bool, numPositions> notBeforeTheRoot{ false, true, true, true, true };

/** Test names show the construct's name, not its bytes. */
inline void PrintTo (const Construct& construct, std::ostream* out) { *out << construct.name; }

inline std::string repeated (const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

inline const std::vector<Construct>& constructs()
{
    static const std::vector<Construct> table{
        { "processing instruction", "<?x?>", everywhere },
        { "two processing instructions", "<?x a?> <?y b?>", everywhere },
        { "XML declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", everywhere },
        { "processing instruction holding markup", "<?x </Root> <!-- ?>", everywhere },
        { "processing instruction then a comment", "<?x?><!-- c -->", everywhere },
        { "comment then a processing instruction", "<!-- c --><?x?>", everywhere },
        { "unterminated processing instruction", "<?x ", onlyAfterTheRoot },
        { "comment", "<!-- c -->", everywhere },
        { "comment holding markup", "<!-- <?x?> </Root> -->", everywhere },
        { "unterminated comment", "<!-- c ", onlyAfterTheRoot },
        { "CDATA section", "<![CDATA[ <x/> <?x?> ]]>", notBeforeTheRoot },
        { "unterminated CDATA section", "<![CDATA[ x ", onlyAfterTheRoot },
        { "document type with a self-referring entity", "<!DOCTYPE Root [<!ENTITY e \"&e;\">]>", onlyAfterTheRoot },
        { "document type naming a file", "<!DOCTYPE Root SYSTEM \"/etc/passwd\">", onlyAfterTheRoot },
        { "entity declaration", "<!ENTITY e \"x\">", onlyAfterTheRoot },
        { "markup declaration", "<!ELEMENT Root ANY>", onlyAfterTheRoot },
        { "predefined and numeric entities", "&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#x10FFFF;", notBeforeTheRoot },
        { "unknown entity", "&e;", notBeforeTheRoot },
        { "entity without a semicolon", "&amp", onlyAfterTheRoot },
        { "code point beyond Unicode", "&#x110000;", onlyAfterTheRoot },
        { "unterminated character reference", "&#x", onlyAfterTheRoot },
        // Each '&' without a ';' sends JUCE's entity reader through the rest of the input.
        { "run of ampersands", std::string (60000, '&'), onlyAfterTheRoot },
        // Each enclosing element searches the rest of the input for the '>'.
        { "end tags without a bracket", "<a><a><a></a</a</a", onlyAfterTheRoot },
        { "nesting beyond the limit", repeated ("<a>", 100) + repeated ("</a>", 100), onlyAfterTheRoot },
        { "stray angle bracket", "< x", onlyAfterTheRoot },
    };
    return table;
}

/** A document of the reader with root element rootTag and root attributes attributes, the construct at
    the position. */
inline juce::String document (const juce::String& rootTag, const juce::String& attributes, const Construct& construct,
                              int position)
{
    juce::String slots[numPositions];
    slots[position] = juce::String::fromUTF8 (construct.text.data(), (int) construct.text.size());

    return slots[beforeTheRoot] + "<" + rootTag + " " + attributes + ">" + slots[startOfContent] + "text" +
           slots[afterText] + " more<Child a=\"1\"/>" + slots[afterAChild] + "</" + rootTag + ">" + slots[afterTheRoot];
}

}   // namespace hostile
}   // namespace tarvo::test
