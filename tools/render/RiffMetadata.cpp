/*
 * Converts between the bodies of WAV metadata chunks and an AudioMetadata. Going in, read() picks
 * a parser by chunk id, and the parsers add to one shared metadata object, so what several chunks
 * hold accumulates there, and item sizes that do not fit leave a note in its dropped list.
 * checkCuePoints() belongs after the last chunk has been read, since labels may arrive before the
 * points they name. Going out, write() builds lists and cue points in memory first, because a
 * chunk's size comes before its contents.
 */
#include "RiffMetadata.h"

#include <cstring>

namespace
{
juce::uint32 readLE32 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }

// writeInt stores little-endian whatever the host, which is the order RIFF needs. The cast keeps
// the bit pattern, so values above 0x7fffffff survive.
void appendLE32 (juce::MemoryOutputStream& out, juce::uint32 value) { out.writeInt ((int) value); }

// Copies exactly four bytes of id without looking for a terminator, so id must have that many. The
// size field leaves out the pad byte: a 5-byte body is written as id, size 5, five bytes and one
// zero, 14 bytes together.
void appendChunk (juce::MemoryOutputStream& out, const char* id, const void* data, size_t size)
{
    out.write (id, 4);
    appendLE32 (out, (juce::uint32) size);
    out.write (data, size);
    if ((size & 1) != 0)
        out.writeByte (0);
}

// The terminating NUL inside the size, as readers expect, and a second one for an even size: some
// readers (JUCE's among them) do not skip the pad byte after an odd-sized item.
juce::MemoryBlock textBody (const juce::String& text)
{
    juce::MemoryBlock body (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // The literal holds two NULs, its own and the implicit terminator, so two bytes may be taken
    // from it. "abc" gets one and "ab" gets two; both end up 4 bytes long.
    body.append ("\0", (body.getSize() & 1) != 0 ? 1 : 2);
    return body;
}

void readInfoList (const juce::uint8* p, size_t size, AudioMetadata& metadata)
{
    size_t offset = 0;
    // Fewer than 8 remaining bytes cannot hold an id and a size, so a short tail ends the loop
    // without a note. The same test stops the loop when the last odd item has no pad byte and
    // offset lands one past the end.
    while (offset + 8 <= size)
    {
        char id[5] = {};
        std::memcpy (id, p + offset, 4);
        const auto itemSize = (size_t) readLE32 (p + offset + 4);
        // The loop condition guarantees offset + 8 <= size, so this subtraction cannot wrap.
        // Adding itemSize to offset instead could wrap where size_t has 32 bits.
        if (itemSize > size - offset - 8)
        {
            metadata.dropped.add ("its INFO item " + juce::String (id) + " claims " + juce::String (itemSize) +
                                  " bytes, the list holds " + juce::String (size - offset - 8));
            // The next item can only be found through this one's size, so the rest of the list is
            // given up. Items already read are kept.
            return;
        }
        const auto value = RiffMetadata::decodeText (p + offset + 8, itemSize);
        if (value.isNotEmpty())
            metadata.info.emplace_back (juce::String (id), value);
        // Items of odd length are followed by a pad byte.
        offset += 8 + itemSize + (itemSize & 1);
    }
}

void readAdtlList (const juce::uint8* p, size_t size, AudioMetadata& metadata)
{
    size_t offset = 0;
    while (offset + 8 <= size)
    {
        const auto itemSize = (size_t) readLE32 (p + offset + 4);
        if (itemSize > size - offset - 8)
        {
            metadata.dropped.add ("its adtl list claims " + juce::String (itemSize) + " bytes for an item, it holds " +
                                  juce::String (size - offset - 8));
            return;
        }
        // A labl item begins with the 4-byte id of its cue point, and the text is the remaining
        // itemSize - 4 bytes; the size test keeps that from wrapping. Other kinds of item are
        // stepped over.
        if (std::memcmp (p + offset, "labl", 4) == 0 && itemSize >= 4)
        {
            const auto cueId = readLE32 (p + offset + 8);
            // The first label for an id wins, also across several adtl lists.
            if (metadata.labels.count (cueId) == 0)
                metadata.labels[cueId] = RiffMetadata::decodeText (p + offset + 12, itemSize - 4);
        }
        offset += 8 + itemSize + (itemSize & 1);
    }
}

void readCue (const juce::uint8* p, size_t size, AudioMetadata& metadata)
{
    constexpr size_t pointSize = 24;
    if (size < 4)
    {
        metadata.dropped.add ("its cue chunk of " + juce::String (size) + " bytes holds no count");
        return;
    }
    const auto count = (juce::uint64) readLE32 (p);
    // Dividing the room avoids multiplying a count that comes from the file. A 52-byte body has
    // room for (52 - 4) / 24 = 2 points, so a count of 3 rejects the whole chunk, while a count of
    // 1 just ignores the surplus bytes.
    if (count > (size - 4) / pointSize)
    {
        metadata.dropped.add ("its cue chunk claims " + juce::String ((juce::int64) count) + " points, its " +
                              juce::String (size) + " bytes hold " +
                              juce::String ((juce::int64) ((size - 4) / pointSize)));
        return;
    }
    // An earlier cue chunk with a count of zero leaves the list empty and so does not block this
    // one.
    if (! metadata.cuePoints.empty())
    {
        metadata.dropped.add ("a second cue chunk");
        return;
    }
    for (size_t i = 0; i < (size_t) count; ++i)
    {
        // A point carries two positions: the sample offset at byte 20 is kept and the play-order
        // position at byte 4 is ignored. write() puts the kept value in both.
        const auto* point = p + 4 + i * pointSize;
        // id, position (in play order), fccChunk "data", chunk start, block start, sample offset
        metadata.cuePoints.push_back ({ readLE32 (point), readLE32 (point + 20) });
    }
}
}   // namespace

// Compares four raw bytes, so id needs no terminator and can come straight from a file. The
// trailing space of "cue " is part of the id.
bool RiffMetadata::isMetadataChunk (const char* id)
{
    for (const auto* known : { "LIST", "bext", "iXML", "cue " })
        if (std::memcmp (id, known, 4) == 0)
            return true;
    return false;
}

juce::String RiffMetadata::decodeText (const void* data, size_t size)
{
    const auto* text = static_cast<const char*> (data);
    while (size > 0 && text[size - 1] == '\0')
        --size;
    // An embedded NUL ends the text, as C readers see it.
    if (const auto* nul = static_cast<const char*> (std::memchr (text, 0, size)); nul != nullptr)
        size = (size_t) (nul - text);
    // Plain ASCII passes as UTF-8 too, so only text with bytes that do not form UTF-8 sequences
    // reaches the Latin-1 path.
    if (juce::CharPointer_UTF8::isValidString (text, (int) size))
        return juce::String::fromUTF8 (text, (int) size);

    juce::String latin1;
    // A Latin-1 character takes at most two bytes in UTF-8, so this is room enough for the text.
    latin1.preallocateBytes (size * 2);
    // A Latin-1 byte is its own code point. Going through uint8 keeps 0xE9 at 233 where a signed
    // char would turn negative.
    for (size_t i = 0; i < size; ++i)
        latin1 += (juce::juce_wchar) (juce::uint8) text[i];
    return latin1;
}

void RiffMetadata::read (const char* id, const juce::MemoryBlock& body, AudioMetadata& metadata)
{
    const auto* p = static_cast<const juce::uint8*> (body.getData());
    const auto size = body.getSize();
    if (std::memcmp (id, "LIST", 4) == 0)
    {
        // The first four bytes of a LIST body name its type. A shorter body or another type is
        // passed over without a note.
        if (size >= 4 && std::memcmp (p, "INFO", 4) == 0)
            readInfoList (p + 4, size - 4, metadata);
        else if (size >= 4 && std::memcmp (p, "adtl", 4) == 0)
            readAdtlList (p + 4, size - 4, metadata);
    }
    else if (std::memcmp (id, "bext", 4) == 0)
    {
        // Description 256, originator 32, reference 32, date 10, time 8, time reference 8, version 2,
        // UMID 64, loudness 10, reserved 180: 602 bytes before the coding history.
        if (size < 602)
            metadata.dropped.add ("its bext chunk of " + juce::String (size) + " bytes is shorter than 602");
        else if (metadata.bext.isEmpty())
            metadata.bext = body;
    }
    else if (std::memcmp (id, "iXML", 4) == 0)
    {
        // The first non-empty iXML body is kept; later ones are ignored without a note.
        if (metadata.ixml.isEmpty())
            metadata.ixml = body;
    }
    else if (std::memcmp (id, "cue ", 4) == 0)
    {
        readCue (p, size, metadata);
    }
}

void RiffMetadata::checkCuePoints (AudioMetadata& metadata, juce::int64 lengthInFrames)
{
    const auto before = metadata.cuePoints.size();
    std::vector<AudioMetadata::CuePoint> kept;
    // A negative length switches the test off and keeps the points. A point exactly at the end
    // passes: with 1000 frames, position 1000 stays and 1001 goes.
    for (const auto& point : metadata.cuePoints)
        if (lengthInFrames < 0 || (juce::int64) point.position <= lengthInFrames)
            kept.push_back (point);
        else
            metadata.labels.erase (point.id);
    if (kept.size() != before)
        metadata.dropped.add (juce::String ((int) (before - kept.size())) + " cue points beyond the end of its audio");
    metadata.cuePoints = std::move (kept);

    // Labels of points that do not exist have nothing to name.
    for (auto it = metadata.labels.begin(); it != metadata.labels.end();)
    {
        // erase() returns the element after the one removed, so both branches move on without
        // using an invalid iterator.
        const auto hasPoint = std::any_of (metadata.cuePoints.begin(), metadata.cuePoints.end(),
                                           [&it] (const auto& point) { return point.id == it->first; });
        it = hasPoint ? std::next (it) : metadata.labels.erase (it);
    }
}

juce::MemoryBlock RiffMetadata::write (const AudioMetadata& metadata)
{
    juce::MemoryOutputStream out;

    if (! metadata.info.empty())
    {
        juce::MemoryOutputStream list;
        list.write ("INFO", 4);
        for (const auto& [id, value] : metadata.info)
        {
            const auto body = textBody (value);
            appendChunk (list, id.toRawUTF8(), body.getData(), body.getSize());
        }
        appendChunk (out, "LIST", list.getData(), list.getDataSize());
    }

    if (! metadata.bext.isEmpty())
        appendChunk (out, "bext", metadata.bext.getData(), metadata.bext.getSize());
    if (! metadata.ixml.isEmpty())
        appendChunk (out, "iXML", metadata.ixml.getData(), metadata.ixml.getSize());

    if (! metadata.cuePoints.empty())
    {
        juce::MemoryOutputStream cue;
        // The count and six 4-byte fields per point mirror what readCue() expects: two points make
        // 4 + 2 * 24 = 52 bytes.
        appendLE32 (cue, (juce::uint32) metadata.cuePoints.size());
        for (const auto& point : metadata.cuePoints)
        {
            appendLE32 (cue, point.id);
            appendLE32 (cue, point.position);
            cue.write ("data", 4);
            appendLE32 (cue, 0);
            appendLE32 (cue, 0);
            appendLE32 (cue, point.position);
        }
        appendChunk (out, "cue ", cue.getData(), cue.getDataSize());

        // Labels refer to cue points by id, so they are written only when there are points.
        if (! metadata.labels.empty())
        {
            juce::MemoryOutputStream adtl;
            adtl.write ("adtl", 4);
            for (const auto& [id, text] : metadata.labels)
            {
                juce::MemoryOutputStream label;
                appendLE32 (label, id);
                // The text comes back with an even size, so with the 4-byte id in front the item
                // stays even and needs no pad byte.
                const auto body = textBody (text);
                label.write (body.getData(), body.getSize());
                appendChunk (adtl, "labl", label.getData(), label.getDataSize());
            }
            appendChunk (out, "LIST", adtl.getData(), adtl.getDataSize());
        }
    }

    return out.getMemoryBlock();
}
