// Arbitrary bytes as "GUISize.txt", read as each editor reads it when it opens. Besides crashes,
// sanitizer reports and time-outs, the target traps when a size, written back as the editor writes it,
// does not read back the same.

#include "FuzzTarget.h"

#include "FuzzFile.h"
#include "gui/SizeFile.h"

using tarvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto& file = tarvo::fuzz::inputFile ("GUISize.txt");
    tarvo::fuzz::write (file, data, size);

    const auto contents = morvish::SizeFile::read (file);
    check (! contents.has_value() || (juce::int64) size <= morvish::SizeFile::maximumBytes);
    if (! contents.has_value() || ! contents->width.has_value() || ! contents->height.has_value())
        return 0;

    juce::XmlElement xml ("GUISize");
    xml.setAttribute ("width", *contents->width);
    xml.setAttribute ("height", *contents->height);
    check (xml.writeTo (file));
    const auto again = morvish::SizeFile::read (file);
    check (again.has_value() && again->width == contents->width && again->height == contents->height);
    return 0;
}
