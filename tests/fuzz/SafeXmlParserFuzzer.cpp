// Arbitrary bytes as outside XML text. Besides crashes, sanitizer reports and time-outs, the target traps
// when the scan accepts a text that JUCE's parser then rejects (the two disagree on the document), or when
// a document, written again by JUCE, does not read back the same.

#include "FuzzTarget.h"

#include "state/SafeXmlParser.h"

using tarvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto xml = morvish::SafeXmlParser::parseUTF8 (data, size);

    const auto text = morvish::SafeXmlParser::validUTF8 (reinterpret_cast<const char*> (data), size);
    const auto parseable = morvish::SafeXmlParser::makeSafeToParse (text);
    check (parseable.has_value() == morvish::SafeXmlParser::isSafeToParse (text));
    check (parseable.has_value() == (xml != nullptr) || size == 0);

    if (xml != nullptr)
    {
        check (tarvo::fuzz::readsBackTheSame (*xml, [] (const juce::String& written)
                                              { return morvish::SafeXmlParser::parse (written); }));
    }
    return 0;
}
