/*
 * Names are converted between system bytes and juce::String without loss. fromBytes decodes valid
 * UTF-8 and maps each other byte to a code point of its own, which toBytes reverses. Handle opens
 * a path by those exact bytes and offers a name JUCE can use.
 */
#include "RawPath.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr juce::juce_wchar keptByteBase = 0xdc80;

// Byte b is stored as keptByteBase + b, so 0xff becomes 0xdd7f, still accepted here. The range
// lies among the surrogates, which validSequence refuses, so decoded text cannot be mistaken for a
// kept byte.
bool isKeptByte (juce::juce_wchar c) { return c >= keptByteBase && c <= keptByteBase + 0xff; }

// The length of the valid UTF-8 sequence at p (at most remaining bytes), 0 when it is not one.
int validSequence (const juce::uint8* p, size_t remaining, juce::juce_wchar& codePoint)
{
    const auto lead = p[0];
    int length = 0;
    juce::juce_wchar minimum = 0;
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }
    // 0xc0 and 0xc1 could only begin overlong forms, so they are left out.
    if (lead >= 0xc2 && lead <= 0xdf)
    {
        length = 2;
        codePoint = lead & 0x1f;
        minimum = 0x80;
    }
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        codePoint = lead & 0x0f;
        minimum = 0x800;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    }
    else
        return 0;

    if ((size_t) length > remaining)
        return 0;
    for (int i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: 0xc3 0xa9 gives (3 << 6) | 0x29 = 0xe9.
        codePoint = (codePoint << 6) | (p[i] & 0x3f);
    }
    // Overlong forms, UTF-16 surrogates and code points beyond Unicode are not UTF-8.
    if (codePoint < minimum || (codePoint >= 0xd800 && codePoint <= 0xdfff) || codePoint > 0x10ffff)
        return 0;
    return length;
}
}   // namespace

juce::String RawPath::fromBytes (const char* bytes)
{
    const auto* p = reinterpret_cast<const juce::uint8*> (bytes);
    const auto size = std::strlen (bytes);
    juce::String text;
    // A kept byte takes three bytes in UTF-8 storage, the worst case; valid sequences keep their
    // size.
    text.preallocateBytes (size * 3);
    for (size_t i = 0; i < size;)
    {
        juce::juce_wchar codePoint = 0;
        const auto length = validSequence (p + i, size - i, codePoint);
        if (length == 0)
        {
            // Only one byte is consumed, so decoding resumes at the very next byte and a valid
            // sequence there is still found.
            text += (juce::juce_wchar) (keptByteBase + p[i]);
            ++i;
        }
        else
        {
            text += codePoint;
            i += (size_t) length;
        }
    }
    return text;
}

std::string RawPath::toBytes (const juce::String& text)
{
    std::string bytes;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isKeptByte (c))
        {
            bytes += (char) (c - keptByteBase);
            continue;
        }
        char encoded[8] = {};
        juce::CharPointer_UTF8 out (encoded);
        out.write (c);
        bytes.append (encoded, (size_t) (out.getAddress() - encoded));
    }
    return bytes;
}

bool RawPath::isPlain (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (isKeptByte (p.getAndAdvance()))
            return false;
    return true;
}

juce::String RawPath::forDisplay (const juce::String& text)
{
    if (isPlain (text))
        return text;
    juce::String shown;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // A kept 0xe9 is shown as \xe9.
        if (isKeptByte (c))
            shown << "\\x" << juce::String::toHexString ((int) (c - keptByteBase)).paddedLeft ('0', 2);
        else
            shown << juce::String::charToString (c);
    }
    return shown;
}

RawPath::Handle::Handle (const juce::File& file, int flags) : original (file)
{
    // O_CLOEXEC keeps the descriptor from passing to programs started with exec. A failed open
    // leaves fd negative, which isOpen() reports.
    fd = ::open (toBytes (file).c_str(), flags | O_CLOEXEC);
}

RawPath::Handle::~Handle()
{
    if (fd >= 0)
        ::close (fd);
}

juce::File RawPath::Handle::file() const
{
    // After a failed open there is no alias, so the original name is returned. The alias names
    // this descriptor and works only while the Handle exists.
    if (isPlain (original.getFullPathName()) || fd < 0)
        return original;
    return juce::File ("/proc/self/fd/" + juce::String (fd));
}
