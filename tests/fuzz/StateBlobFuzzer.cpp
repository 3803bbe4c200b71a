// Arbitrary bytes as a host's state blob, read as the processor reads one. The target traps when a blob
// reads past its size (ASan), when a document does not survive the write and read of a host save, or
// when a document comes from bytes that are no blob.

#include "FuzzTarget.h"

#include "state/StateBlob.h"

#include <climits>
#include <vector>

using tarvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) INT_MAX)
        return 0;

    // A copy of exactly the input's size, so that ASan sees any read past the host's bytes.
    const std::vector<char> bytes (data, data + size);

    auto xml = morvish::StateBlob::parse (bytes.data(), (int) size);
    if (xml == nullptr)
        return 0;

    check (size > 8 && juce::ByteOrder::littleEndianInt (bytes.data()) == morvish::StateBlob::magic);

    // A host save of the same document, laid out as copyXmlToBinary lays out what getStateInformation saves.
    check (tarvo::fuzz::readsBackTheSame (*xml,
                                          [] (const juce::String& text)
                                          {
                                              juce::MemoryBlock saved;
                                              {
                                                  juce::MemoryOutputStream out (saved, false);
                                                  out.writeInt ((int) morvish::StateBlob::magic);
                                                  out.writeInt ((int) text.getNumBytesAsUTF8());
                                                  out << text;
                                                  out.writeByte (0);
                                              }
                                              return morvish::StateBlob::parse (saved.getData(), (int) saved.getSize());
                                          }));
    return 0;
}
