// Arbitrary bytes as "Settings.txt", read as each new processor reads it. Besides crashes, sanitizer
// reports and time-outs, the target traps when a skin name, written back as the product writes the file,
// does not read back the same.

#include "FuzzTarget.h"

#include "FuzzFile.h"
#include "state/SettingsFile.h"

using tarvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto& file = tarvo::fuzz::inputFile ("Settings.txt");
    tarvo::fuzz::write (file, data, size);

    const auto name = morvish::SettingsFile::readSkinName (file);
    if (! name.has_value())
        return 0;

    juce::XmlElement settings ("Settings");
    settings.setAttribute ("SkinName", *name);
    check (settings.writeTo (file, juce::XmlElement::TextFormat()));
    check (morvish::SettingsFile::readSkinName (file) == name);
    return 0;
}
