/*
 * Checks the XML front end that scans a text before JUCE's parser sees it. Accepted documents are
 * parsed both ways and the two trees compared, while refused ones must give null without JUCE's
 * parser being called by the test, as it may hang or recurse on them. Further tests cover the byte
 * and file entry points, the repair of malformed UTF-8 and the limits on depth, elements and
 * attributes. The last one searches the product's sources for direct calls of JUCE's parser.
 */
#include "state/SafeXmlParser.h"
#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

using morvish::SafeXmlParser;

namespace
{
// The inner text goes inside the deepest element, so a depth of 2 with a leaf as inner text makes
// three levels of elements.
juce::String nested (int depth, const juce::String& inner = {})
{
    return juce::String::repeatedString ("<a>", depth) + inner + juce::String::repeatedString ("</a>", depth);
}

// The header is left out because it is no part of the tree. Attributes are written in their stored
// order, so a comparison of two results also catches a changed order.
juce::String singleLine (const juce::XmlElement& xml)
{
    return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

/** The safe parser reads the document exactly as JUCE's own parser does. */
void expectParsedAsJuceParsesIt (const char* text)
{
    SCOPED_TRACE (text);
    auto safe = SafeXmlParser::parse (juce::String::fromUTF8 (text));
    auto plain = juce::parseXML (juce::String::fromUTF8 (text));
    // A fatal failure leaves only this helper, so the caller's loop goes on with its next
    // document.
    ASSERT_NE (safe, nullptr);
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (singleLine (*safe), singleLine (*plain));
}
}   // namespace

TEST (SafeXmlParser, AcceptsPlainDocumentsAndParsesThemAsJuceDoes)
{
    // The third document hides end tags of the root in a comment and a processing instruction, and
    // has a stray bracket after the root. The scan must skip the former and stop caring once the
    // root is closed. The fourth has no space between two attributes, which JUCE accepts as well.
    const char* documents[] = {
        "<PluginState/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PluginState preset=\"Init\" a='1'><SeqPreset Seq=\"\"/>"
        "</PluginState>",
        "  <!-- saved --> <?pi x?>\r\n<r x=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#1114111;&#x10FFFF;&unknown;\">"
        "text &amp; more<![CDATA[<not/>]]><!-- </r> --><?pi </r>?><c/><c>x</c></r>trailing < junk",
        "<r a=\"1\"b=\"2\"   c = \"3\"></r >",
        "<r>\xc3\xa9t\xc3\xa9</r>",
    };

    for (const auto* text : documents)
        expectParsedAsJuceParsesIt (text);
}

TEST (SafeXmlParser, RefusesWhatTheRecursiveParserCannotHandleSafely)
{
    // The first and third texts are one level over the depth limit, the third with a different
    // root tag. The numeric references include 0x110000, one past the last Unicode code point, and
    // 4294967295, which does not fit a signed 32-bit integer, so a scan that let the number wrap
    // could miss it.
    const juce::String refused[] = {
        nested (SafeXmlParser::maxDepth + 1),
        nested (100000),
        "<r>" + nested (SafeXmlParser::maxDepth) + "</r>",
        // Entity definitions: this one sends JUCE's entity expansion into endless recursion.
        "<!DOCTYPE r [<!ENTITY a \"&xa;\">]><r>&a;</r>",
        "<!DOCTYPE r SYSTEM \"/etc/passwd\"><r>&x;</r>",
        // An entity whose name holds markup is parsed as elements by JUCE.
        "<r>&" + nested (1000) + ";</r>",
        // Not well formed.
        "<r><a></r></a>",
        "<r>",
        "<r a=\"1\">",
        "<r a=\"<\"/>",
        "<r a=1/>",
        "< r/>",
        "<r\xc3\xa9/>",
        "<r><!x></r>",
        "<r>&;</r>",
        "<r>&#;</r>",
        "<r>&#1234567890123;</r>",
        "<r a=\"&#4294967295;\"/>",
        "<r>&#x110000;</r>",
        "<r>&amp</r>",
        "<!-- open",
        "<?pi",
        "text",
        "",
        "<r><!-- open</r>",
        "<r><![CDATA[ open</r>",
    };

    for (const auto& text : refused)
    {
        // The deepest text has 700000 characters, so the trace shows only the start.
        SCOPED_TRACE (text.substring (0, 80).toStdString());
        // The check and the parser must agree: a text refused by one may not get through the
        // other.
        EXPECT_FALSE (SafeXmlParser::isSafeToParse (text));
        EXPECT_EQ (SafeXmlParser::parse (text), nullptr);
    }
}

// Values with references are decoded by the scan (JUCE's own reading is quadratic in them) and set on the
// elements JUCE made: the result must be JUCE's, for every element and attribute position.
TEST (SafeXmlParser, ValuesWithReferencesLoadAsJuceLoadsThem)
{
    // Decoded values have to land on the right element. In the last document the CDATA section and
    // the comment hold text that looks like elements; counting either would shift the final value
    // to a wrong one. The third document has references at both edges of the surrogate range, and
    // the longest accepted digit runs: 12 decimal and 8 hexadecimal, leading zeros included.
    const char* documents[] = {
        R"(<r a='&AMP;&Lt;&gT;&QUOT;&apos;' b="plain" c="x&#0;y"/>)",
        (R"(<r a="1"><c x="&#65;" y="2"><d/><d z='&#x42;&#X43;&#67;'/></c><?pi?><c x="&name.with-chars:1;"/>)"
         R"(text &amp; <e q="&quot;'&quot;">&lt;</e></r>)"),
        R"(<r a="&#xD7FF;&#xE000;&#xFFFD;&#x1F600;" b="&#000000000065;&#x00000041;"/>)",
        R"(<r><a><b><c k="&amp;"/></b></a><a k="&lt;"/><![CDATA[<x k="&amp;"/>]]><!-- <y k="&gt;"/> --><a k="&gt;"/></r>)",
    };

    for (const auto* text : documents)
        expectParsedAsJuceParsesIt (text);
}

TEST (SafeXmlParser, RefusesDocumentsThatWouldMakeFarMoreThanAnyStateHolds)
{
    // Numbered names keep the attributes distinct, so a refusal comes from their count and not
    // from a repeated name.
    const auto attributes = [] (const char* tag, int count, const char* value)
    {
        juce::MemoryOutputStream text;
        text << "<" << tag;
        for (int i = 0; i < count; ++i)
            text << " a" << i << "=\"" << value << "\"";
        text << "/>";
        return text.toString();
    };
    // The root counts as an element too: maxElements - 1 children reach the limit exactly, and
    // maxElements children exceed it by one.
    const auto children = [] (int count) { return "<r>" + juce::String::repeatedString ("<c/>", count) + "</r>"; };
    // Spreads the attributes over many elements, so the total limit is tested while each element
    // stays within its own. With q as maxAttributes / 1024 rounded down, q - 1 elements stay below
    // the total and q + 1 exceed it, whatever the remainder.
    const auto elements = [&] (int perElement, int count)
    { return "<r>" + juce::String::repeatedString (attributes ("c", perElement, "1"), count) + "</r>"; };

    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };
    const Case cases[] = {
        { "attributes of one element at the limit", attributes ("r", SafeXmlParser::maxAttributesPerElement, "&amp;"),
          true },
        { "one more", attributes ("r", SafeXmlParser::maxAttributesPerElement + 1, "1"), false },
        { "elements at the limit", children (SafeXmlParser::maxElements - 1), true },
        { "one more element", children (SafeXmlParser::maxElements), false },
        { "attributes in all within the limit", elements (1024, SafeXmlParser::maxAttributes / 1024 - 1), true },
        { "beyond it", elements (1024, SafeXmlParser::maxAttributes / 1024 + 1), false },
        { "one name twice", R"(<r a="1" a="&amp;"/>)", false },
        { "nine hex digits", R"(<r a="&#x000000041;"/>)", false },
        { "thirteen decimal digits", R"(<r a="&#0000000000065;"/>)", false },
    };

    for (const auto& [what, text, accepted] : cases)
    {
        SCOPED_TRACE (what);
        EXPECT_EQ (SafeXmlParser::isSafeToParse (text), accepted);
        EXPECT_EQ (SafeXmlParser::parse (text) != nullptr, accepted);
    }
}

TEST (SafeXmlParser, NestingUpToTheLimitIsAccepted)
{
    // The self-closing leaf opens no further level, so it is accepted below maxDepth open
    // elements, though a start tag at the same place is refused by the test above.
    auto xml = SafeXmlParser::parse (nested (SafeXmlParser::maxDepth, "<leaf/>"));
    ASSERT_NE (xml, nullptr);

    // Follows the first child down from the root: maxDepth nested elements and the leaf.
    int depth = 0;
    for (auto* e = xml.get(); e != nullptr; e = e->getFirstChildElement())
        ++depth;
    EXPECT_EQ (depth, SafeXmlParser::maxDepth + 1);
}

TEST (SafeXmlParser, UTF8BytesAreReadOnlyWithinTheirLength)
{
    // The last two bytes begin a three-byte character whose third byte is absent. The length
    // passed below excludes the terminating zero, so the reader must stop there. As the bytes
    // follow the root, the document still loads.
    const char bytes[] = "<r a=\"1\"/>\xe2\x82";
    auto xml = SafeXmlParser::parseUTF8 (bytes, sizeof (bytes) - 1);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("a"), "1");

    // Zero length and a null pointer both give null, even when the null pointer comes with a
    // length.
    EXPECT_EQ (SafeXmlParser::parseUTF8 (bytes, 0), nullptr);
    EXPECT_EQ (SafeXmlParser::parseUTF8 (nullptr, 5), nullptr);
}

TEST (SafeXmlParser, FilesAreReadWithTheirByteOrderMarksAndWithinTheSizeLimit)
{
    tarvo::test::TempFolder temp;
    const auto file = temp.get().getChildFile ("x.xml");

    // The three bytes in front are the UTF-8 byte-order mark, which must not count as text before
    // the root.
    const char withMark[] = "\xef\xbb\xbf<Settings SkinName=\"A\"/>";
    file.replaceWithData (withMark, sizeof (withMark) - 1);
    auto utf8 = SafeXmlParser::parseFile (file);
    ASSERT_NE (utf8, nullptr);
    EXPECT_EQ (utf8->getStringAttribute ("SkinName"), "A");

    file.replaceWithText ("<Settings SkinName=\"B\"/>", true, true);   // UTF-16 with a byte-order mark
    auto utf16 = SafeXmlParser::parseFile (file);
    ASSERT_NE (utf16, nullptr);
    EXPECT_EQ (utf16->getStringAttribute ("SkinName"), "B");

    // Well formed, with maxFileBytes spaces after the root, so the size alone is the reason to
    // refuse it.
    juce::String big ("<Settings SkinName=\"C\"/>");
    big << juce::String::repeatedString (" ", (int) SafeXmlParser::maxFileBytes);
    file.replaceWithText (big);
    EXPECT_EQ (SafeXmlParser::parseFile (file), nullptr);

    // A file that does not exist and a folder are both refused with null.
    EXPECT_EQ (SafeXmlParser::parseFile (temp.get().getChildFile ("missing.xml")), nullptr);
    EXPECT_EQ (SafeXmlParser::parseFile (temp.get()), nullptr);
}

TEST (SafeXmlParser, MalformedUTF8BecomesReplacementCharacters)
{
    // Each bad byte becomes its own U+FFFD, not one for the whole sequence: the surrogate's three
    // bytes give three. Text ends at the first zero byte, so five bytes with a zero in third place
    // give "ab". The split literals stop the hex escape from taking the letter b as another digit.
    const std::pair<std::string, std::string> cases[] = {
        { "plain", "plain" },
        { "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5" },
        { "a\xff"
          "b",
          "a\xef\xbf\xbd"
          "b" },
        { "\xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd" },                                   // truncated sequence
        { "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd" },                                   // overlong
        { "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },                   // surrogate
        { "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },   // beyond U+10FFFF
        { std::string ("ab\0cd", 5), "ab" },
    };

    for (const auto& [input, expected] : cases)
    {
        const auto text = SafeXmlParser::validUTF8 (input.data(), input.size());
        EXPECT_EQ (std::string (text.toRawUTF8()), expected);
    }

    // Lead bytes that announce more bytes than follow, inside values and at the very end.
    const char document[] = "<PluginState a=\"\xff\xff\xff\" b=\"\xf0\"/>\xf0";
    // The lead byte 0xF0 announces four bytes, but a quote follows it. Only the lead byte may be
    // replaced; if the quote went too, the value would run on into the markup.
    auto xml = SafeXmlParser::parseUTF8 (document, sizeof (document) - 1);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("b"), juce::String::fromUTF8 ("\xef\xbf\xbd"));
}

TEST (SafeXmlParser, ProcessingInstructionsInsideTheRootAreLeftOutOfWhatJuceParses)
{
    // JUCE's own parser never returns on the first of these.
    const std::pair<const char*, const char*> cases[] = {
        { "<r a=\"1\"><?x?>a</r>", "<r a=\"1\">a</r>" },
        { "<r>t<?x </r> ?>u<c/> <?y?></r><?after?>", "<r>tu<c/> </r><?after?>" },
        { "<?xml version=\"1.0\"?><r><c><?x?><!-- c --> d</c></r>",
          "<?xml version=\"1.0\"?><r><c><!-- c --> d</c></r>" },
    };

    for (const auto& [text, without] : cases)
    {
        SCOPED_TRACE (text);
        // Instructions before and after the root stay, as do comments; only those within the root
        // are cut. In the second case the end tag inside the instruction goes with it, and the
        // text on both sides joins to "tu".
        const auto kept = SafeXmlParser::makeSafeToParse (text);
        ASSERT_TRUE (kept.has_value());
        EXPECT_EQ (*kept, without);

        auto safe = SafeXmlParser::parse (text);
        // JUCE gets the text without the instructions, since it would not return from the first
        // case as written.
        auto plain = juce::parseXML (without);
        ASSERT_NE (safe, nullptr);
        ASSERT_NE (plain, nullptr);
        EXPECT_EQ (singleLine (*safe), singleLine (*plain));
    }

    const juce::String plain ("<r a=\"1\"><c/></r>");
    // With nothing to cut, the text comes back unchanged.
    EXPECT_EQ (SafeXmlParser::makeSafeToParse (plain), std::optional<juce::String> (plain));
    // An instruction inside the root that never closes cannot be cut out, so there is no result.
    EXPECT_FALSE (SafeXmlParser::makeSafeToParse ("<r><?x</r>").has_value());
}

// What the product writes, and what the writers before it wrote, loads exactly as JUCE's parser loads it.
TEST (SafeXmlParser, DocumentsTheProductWritesParseAsJuceParsesThem)
{
    juce::StringArray documents;

    const auto corpus = juce::File (TARVO_TEST_FIXTURES_DIR).getChildFile ("state-corpus");
    for (const auto* name : { "fresh-product", "every-section" })
    {
        juce::MemoryBlock blob;
        ASSERT_TRUE (corpus.getChildFile (name).loadFileAsData (blob));
        // The XML lies between eight leading bytes and one final byte. The guard keeps the length
        // computed below, the size minus 9, above zero.
        ASSERT_GT (blob.getSize(), 9u);
        documents.add (
            juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9));
    }

    juce::XmlElement settings ("Settings");
    // Characters the writer has to escape, so the value returns through the decoding of
    // references.
    settings.setAttribute ("SkinName", juce::String::fromUTF8 ("Dark & \"quoted\" <\xc3\xa9t\xc3\xa9>\ttab\r\n"));
    documents.add (settings.toString());

    juce::XmlElement size ("GUISize");
    size.setAttribute ("width", 591);
    size.setAttribute ("height", 436);
    documents.add (size.toString());
    juce::XmlElement scale ("GUISize");
    scale.setAttribute ("scale", "0.75");
    documents.add (scale.toString());

    for (const auto& text : documents)
    {
        SCOPED_TRACE (text.toStdString());
        auto safe = SafeXmlParser::parse (text);
        auto plain = juce::parseXML (text);
        ASSERT_NE (safe, nullptr);
        ASSERT_NE (plain, nullptr);
        // With false, the order of attributes counts. The printed form is compared as well because
        // it shows the difference when a test fails.
        EXPECT_TRUE (safe->isEquivalentTo (plain.get(), false));
        EXPECT_EQ (singleLine (*safe), singleLine (*plain));
    }
}

// No reader of outside text can bypass the scan: the product's sources call JUCE's parser nowhere else.
TEST (SafeXmlParser, IsTheOnlyCallerOfJucesParserInTheProduct)
{
    // The fixtures folder lies two levels below the root of the source tree.
    const auto root = juce::File (TARVO_TEST_FIXTURES_DIR).getParentDirectory().getParentDirectory();
    // These are matched as plain text, spaces included, so a mention in a source comment fails the
    // test too.
    const char* calls[] = { "XmlDocument (", "XmlDocument::parse", "parseXML", "getXmlFromBinary (" };
    int filesRead = 0;

    for (const auto* folder : { "morvish_lib", "source", "tools" })
    {
        for (const auto& file : root.getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
        {
            ++filesRead;
            // The one file allowed to call JUCE's parser, recognised by name in whatever folder it
            // lies.
            if (file.getFileName() == "SafeXmlParser.cpp")
                continue;

            const auto text = file.loadFileAsString();
            for (const auto* call : calls)
                EXPECT_FALSE (text.contains (call)) << file.getFullPathName() << " calls " << call;
        }
    }
    // If the root were wrong, no files would be found and the loops would pass without checking a
    // thing.
    EXPECT_GT (filesRead, 50);
}
