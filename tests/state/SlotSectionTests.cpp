/*
 * Checks how audio and wavetable slots put their content into the state document and take it back.
 * A typical test fills a slot in one processor, turns the state into XML and feeds that to a
 * second processor whose slot has the same name. Others hand-write the document, or patch the WAV
 * bytes before they are encoded, to see what the loader accepts, clips or refuses. The receiving
 * slot is added before updateStateFromXML runs, because loading fills slots that are already
 * there.
 */
#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>

using tarvo::test::StateTestProcessor;

namespace
{
using tarvo::test::parse;
using tarvo::test::write;

// The reference stays good as long as the state that holds the slot, so callers keep the processor
// alive while they use it. The loop points are fixed at 10 and 90 whatever the length, so short
// buffers get a loop end past their last sample.
morvish::AudioBufferSlot& slotWithAudio (morvish::PluginState& state, int numChannels, int numSamples)
{
    auto* slot = state.audioBufferSlots.add (new morvish::AudioBufferSlot ("Sample"));
    slot->buffer = std::make_unique<juce::AudioBuffer<float>> (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            slot->buffer->setSample (c, i, (float) (i % 50) / 50.0f - 0.5f + 0.1f * (float) c);
    slot->length = numSamples;
    slot->sampleRate = 48000.0;
    slot->fileName = "kick.wav";
    slot->loopStart = 10;
    slot->loopEnd = 90;
    return *slot;
}

// The attributes are pasted in unescaped, so the caller has to pass well-formed name="value"
// pairs.
juce::String slotDocument (const juce::String& attributes)
{
    return "<PluginState><Sample " + attributes + "/></PluginState>";
}

// The text is in JUCE's own form, the byte count, a dot and then the encoded data, and not in
// standard Base64. It is a copy, so it outlives the processor made here.
juce::String base64Wav (int numChannels, int numSamples)
{
    StateTestProcessor processor;
    return slotWithAudio (processor.state, numChannels, numSamples).createWav().toBase64Encoding();
}

// Stands in for a wavetable slot and notes what it was asked to load, so the path rules can be
// tested without files on disk. The base method is not called, which leaves the slot's path as the
// test set it. Entry n of one array belongs to entry n of the other.
class RecordingSlot : public morvish::WavetableSlot
{
public:
    using WavetableSlot::WavetableSlot;

    void loadFile (const juce::File& file, bool expansions) override
    {
        files.add (file);
        flags.add (expansions);
    }

    juce::Array<juce::File> files;
    juce::Array<bool> flags;
};
}   // namespace

TEST (AudioBufferSlotSection, MonoAudioComesBackAsTwoEqualChannels)
{
    StateTestProcessor source;
    const auto& original = slotWithAudio (source.state, 1, 100);
    auto xml = write (source.state);

    auto* element = xml->getChildByName ("Sample");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getAttributeName (0), "FileName");
    EXPECT_EQ (element->getAttributeName (4), "AudioBuffer");
    EXPECT_EQ (xml->getFirstChildElement(), element);   // before every other section

    StateTestProcessor target;
    // The name differs from the written "Sample" in case alone, so this also checks that slots are
    // matched without regard to case.
    auto* slot = target.state.audioBufferSlots.add (new morvish::AudioBufferSlot ("sample"));
    target.state.updateStateFromXML (xml.get());

    ASSERT_NE (slot->buffer, nullptr);
    EXPECT_EQ (slot->buffer->getNumChannels(), 2);
    EXPECT_EQ (slot->buffer->getNumSamples(), 100);
    EXPECT_EQ (slot->length, 100);
    EXPECT_EQ (slot->sampleRate, 48000.0);
    EXPECT_EQ (slot->fileName, "kick.wav");
    EXPECT_EQ (slot->loopStart, 10);
    EXPECT_EQ (slot->loopEnd, 90);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_NEAR (slot->buffer->getSample (0, i), original.buffer->getSample (0, i), 1.0e-6f);
        // The second channel is a copy of the first and has to match it exactly, while the first
        // may differ slightly from the source after its way through the WAV.
        EXPECT_EQ (slot->buffer->getSample (1, i), slot->buffer->getSample (0, i));
    }
}

TEST (AudioBufferSlotSection, WavIsJucesThirtyTwoBitFile)
{
    StateTestProcessor processor;
    auto wav = slotWithAudio (processor.state, 2, 64).createWav();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (wav, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 64);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_TRUE (reader->metadataValues.getAllKeys().isEmpty());
}

TEST (AudioBufferSlotSection, LengthAndLoopEndRules)
{
    const auto wav = base64Wav (1, 100);

    struct Case
    {
        juce::String attributes;
        int length, loopEnd;
    };

    // Length is clipped to between 0 and the 100 samples in the WAV, and a missing one counts as
    // 0. Without a LoopEnd the loop ends on the last sample, length - 1: a Length of 101 gives 100
    // and 99, and -5 gives 0 and -1. A LoopEnd that is given is kept, as 5 is in the second case.
    const Case cases[] = {
        { "Length=\"100\" AudioBuffer=\"" + wav + "\"", 100, 99 },
        { "Length=\"40\" LoopEnd=\"5\" AudioBuffer=\"" + wav + "\"", 40, 5 },
        { "AudioBuffer=\"" + wav + "\"", 0, -1 },
        // Outside input: never more samples than the WAV holds.
        { "Length=\"2000000000\" AudioBuffer=\"" + wav + "\"", 100, 99 },
        { "Length=\"-5\" AudioBuffer=\"" + wav + "\"", 0, -1 },
        { "Length=\"101\" AudioBuffer=\"" + wav + "\"", 100, 99 },
    };

    for (const auto& c : cases)
    {
        StateTestProcessor processor;
        auto* slot = processor.state.audioBufferSlots.add (new morvish::AudioBufferSlot ("Sample"));
        auto xml = parse (slotDocument (c.attributes));
        processor.state.updateStateFromXML (xml.get());
        // Cut to 40 characters to keep the long encoded audio out of a failure message.
        SCOPED_TRACE (c.attributes.substring (0, 40).toStdString());
        // Even a length of 0 leaves a buffer with no samples, not a null pointer.
        ASSERT_NE (slot->buffer, nullptr);
        EXPECT_EQ (slot->length, c.length);
        EXPECT_EQ (slot->buffer->getNumSamples(), c.length);
        EXPECT_EQ (slot->loopEnd, c.loopEnd);
    }
}

TEST (AudioBufferSlotSection, MissingElementRemovesAudioUndecodableTextKeepsIt)
{
    StateTestProcessor processor;
    auto& slot = slotWithAudio (processor.state, 1, 100);
    // Comparing the pointer later shows that the buffer was not replaced, even by one with equal
    // content.
    auto* kept = slot.buffer.get();

    // The first text lacks the dot that JUCE's encoding needs. The second announces 99999 bytes,
    // but its four characters can hold just three.
    for (const char* bad : { "AudioBuffer=\"no dot\"", "AudioBuffer=\"99999.AAAA\"", "" })
    {
        auto xml = parse (slotDocument (bad));
        processor.state.updateStateFromXML (xml.get());
        EXPECT_EQ (slot.buffer.get(), kept) << bad;
        EXPECT_EQ (slot.length, 100) << bad;
        EXPECT_EQ (slot.fileName, "kick.wav") << bad;
    }

    // Here the element itself is gone, which means a state without audio, so the slot is emptied.
    auto none = parse ("<PluginState/>");
    processor.state.updateStateFromXML (none.get());
    EXPECT_EQ (slot.buffer, nullptr);
    EXPECT_EQ (write (processor.state)->getChildByName ("Sample"), nullptr);
}

namespace
{
// JUCE's header: "RIFF", size, "WAVE", a JUNK chunk, then "fmt ".
size_t formatChunkOf (const juce::MemoryBlock& wav)
{
    for (size_t i = 12; i + 4 <= wav.getSize(); ++i)
        if (std::memcmp (static_cast<const char*> (wav.getData()) + i, "fmt ", 4) == 0)
            return i + 8;
    return 0;
}

// Builds a sound stereo WAV of 100 samples, lets the callback spoil it and encodes the result. The
// offset is worked out before the callback runs, so it is out of date as soon as the callback
// inserts bytes ahead of the format chunk.
juce::String damagedWav (std::function<void (juce::MemoryBlock&, size_t format)> damage)
{
    StateTestProcessor processor;
    auto wav = slotWithAudio (processor.state, 2, 100).createWav();
    damage (wav, formatChunkOf (wav));
    return wav.toBase64Encoding();
}

// Puts a zero-filled chunk right after "WAVE", so a later call lands in front of an earlier one.
// The claimed length is separate from the actual one so that a chunk can lie about its size. The
// size in the RIFF header is left as it was.
void insertChunk (juce::MemoryBlock& wav, const char* tag, juce::uint32 claimedLength, size_t actualLength)
{
    juce::MemoryBlock chunk (8 + actualLength, true);
    chunk.copyFrom (tag, 0, 4);
    chunk.copyFrom (&claimedLength, 4, 4);
    wav.insert (chunk.getData(), chunk.getSize(), 12);
}
}   // namespace

TEST (AudioBufferSlotSection, BytesThatAreNoUsableWavGiveNoAudio)
{
    // The patches rely on the layout of the format chunk: format code at 0, channel count at 2,
    // sample rate at 4 and bits per sample at 14, with the chunk's length 4 bytes before it.
    // Numbers are stored low byte first. The byte counts are passed explicitly because some
    // patches contain a zero byte.
    const juce::String damaged[] = {
        juce::MemoryBlock ("not a wav file at all", 21).toBase64Encoding(),
        damagedWav ([] (juce::MemoryBlock& w, size_t f) { w.copyFrom ("\xff\xff", f + 2, 2); }),    // 65535 channels
        damagedWav ([] (juce::MemoryBlock& w, size_t f) { w.copyFrom ("\x00\x10", f + 2, 2); }),    // 4096 channels
        damagedWav ([] (juce::MemoryBlock& w, size_t f) { w.copyFrom ("\x0c\x00", f + 14, 2); }),   // 12-bit
        damagedWav ([] (juce::MemoryBlock& w, size_t f) { w.copyFrom ("\x71\x67", f, 2); }),        // Ogg Vorbis inside
        damagedWav ([] (juce::MemoryBlock& w, size_t) { w.copyFrom ("RF64", 0, 4); }),
        damagedWav ([] (juce::MemoryBlock& w, size_t f) { w.copyFrom ("\xff\xff\xff\x7f", f + 4, 4); }),   // 2^31 Hz
        damagedWav ([] (juce::MemoryBlock& w, size_t f)
                    { w.copyFrom ("\xff\xff\xff\x7f", f - 4, 4); }),   // fmt too long
    };

    for (const auto& text : damaged)
    {
        StateTestProcessor processor;
        // The slot starts with audio, so a null buffer afterwards proves that the old audio was
        // dropped. Text that decodes to a bad WAV thus differs from text that cannot be decoded,
        // which leaves the slot alone.
        auto& slot = slotWithAudio (processor.state, 1, 10);
        auto xml = parse (slotDocument ("Length=\"100\" AudioBuffer=\"" + text + "\""));
        processor.state.updateStateFromXML (xml.get());
        EXPECT_EQ (slot.buffer, nullptr);
        EXPECT_EQ (slot.length, 0);
    }
}

TEST (AudioBufferSlotSection, MetadataChunksAreSkippedAndTruncatedSamplesCut)
{
    // Metadata chunks before the format are passed over (JUCE's reader would parse them); a truncated data
    // chunk gives the samples present.
    const auto text = damagedWav (
        [] (juce::MemoryBlock& w, size_t)
        {
            insertChunk (w, "LIST", 12, 12);
            insertChunk (w, "smpl", 8, 8);
            // The data chunk comes last, so the cut hits the samples. A stereo frame of 32-bit
            // samples takes 8 bytes, so 200 bytes are 25 frames and 75 of the 100 remain.
            w.setSize (w.getSize() - 200);
        });

    StateTestProcessor processor;
    auto* slot = processor.state.audioBufferSlots.add (new morvish::AudioBufferSlot ("Sample"));
    auto xml = parse (slotDocument ("Length=\"100\" AudioBuffer=\"" + text + "\""));
    processor.state.updateStateFromXML (xml.get());
    ASSERT_NE (slot->buffer, nullptr);
    EXPECT_EQ (slot->length, 75);
}

TEST (AudioBufferSlotSection, AudioNoWavCanCarryIsNotWritten)
{
    // Zero, negative, far too high and not a number: for each of these rates the whole element is
    // left out, though the slot does hold audio.
    for (double rate : { 0.0, -48000.0, 1.0e9, std::numeric_limits<double>::quiet_NaN() })
    {
        StateTestProcessor processor;
        slotWithAudio (processor.state, 1, 10).sampleRate = rate;
        EXPECT_EQ (write (processor.state)->getChildByName ("Sample"), nullptr) << rate;
    }

    StateTestProcessor processor;
    slotWithAudio (processor.state, morvish::AudioBufferSlot::maxChannels + 1, 10);
    EXPECT_EQ (write (processor.state)->getChildByName ("Sample"), nullptr);
}

TEST (AudioBufferSlotSection, SamplesThatAreNotFiniteBecomeSilence)
{
    StateTestProcessor source;
    auto& original = slotWithAudio (source.state, 1, 4);
    original.buffer->setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
    original.buffer->setSample (0, 1, std::numeric_limits<float>::infinity());
    // 0.5 and -0.25 have exact binary forms, so the checks below can ask for equality. They also
    // show that bad samples are replaced one by one and their neighbours survive.
    original.buffer->setSample (0, 2, 0.5f);
    original.buffer->setSample (0, 3, -0.25f);
    auto xml = write (source.state);

    StateTestProcessor processor;
    auto* slot = processor.state.audioBufferSlots.add (new morvish::AudioBufferSlot ("Sample"));
    processor.state.updateStateFromXML (xml.get());
    ASSERT_NE (slot->buffer, nullptr);
    EXPECT_EQ (slot->buffer->getSample (0, 0), 0.0f);
    EXPECT_EQ (slot->buffer->getSample (0, 1), 0.0f);
    EXPECT_EQ (slot->buffer->getSample (0, 2), 0.5f);
    EXPECT_EQ (slot->buffer->getSample (1, 3), -0.25f);
}

TEST (WavetableSlotSection, PathsWithVeryManyStepsAreJudgedWithoutRecursion)
{
    const juce::File folder ("/tmp/tarvo-product/Expansions");
    // 200000 steps would risk overflowing the stack if each one cost a nested call. The plain
    // names are accepted and joined to the folder, while the "./" steps are refused, which an
    // empty File signals.
    const auto many = juce::String::repeatedString ("a/", 200000) + "x.wav";
    const auto file = morvish::WavetableSlot::resolveInside (folder, many);
    EXPECT_EQ (file.getFullPathName(), folder.getFullPathName() + "/" + many);
    EXPECT_EQ (morvish::WavetableSlot::resolveInside (folder, juce::String::repeatedString ("./", 200000) + "x"),
               juce::File());
}

TEST (WavetableSlotSection, TablesRoundTripAndTheirSizeIsBoundByTheBytes)
{
    StateTestProcessor source;
    // Slots made with true keep their table in a child element of their own; those made with
    // false, as in the last test, keep a path in an attribute of the root.
    auto* table = source.state.wavetableSlots.add (new morvish::WavetableSlot ("Table", true));
    const float values[] = { 0.5f, -1.0f, 0.25f };
    table->loadTable (values, 3);
    table->tableName = "Saw";
    auto xml = write (source.state);

    StateTestProcessor target;
    auto* loaded = target.state.wavetableSlots.add (new morvish::WavetableSlot ("table", true));
    struct Counter : morvish::WavetableSlot::Listener
    {
        void wavetableChanged (morvish::WavetableSlot*) override { ++calls; }
        int calls = 0;
    } counter;
    loaded->addListener (&counter);
    target.state.updateStateFromXML (xml.get());

    EXPECT_EQ (counter.calls, 1);
    EXPECT_EQ (loaded->tableName, "Saw");
    ASSERT_EQ (loaded->size, 3);
    EXPECT_EQ (loaded->data[1], -1.0f);

    auto* element = xml->getChildByName ("Table");
    ASSERT_NE (element, nullptr);
    // The size now claims far more values than the encoded bytes hold, and the loader goes by the
    // bytes, so it stays 3.
    element->setAttribute ("size", 1000000);
    target.state.updateStateFromXML (xml.get());
    EXPECT_EQ (loaded->size, 3);

    element->setAttribute ("wavetable", "garbage");
    target.state.updateStateFromXML (xml.get());
    // Three updates have run but just two notifications came: text that cannot be decoded leaves
    // the table as it was and tells no listener.
    EXPECT_EQ (counter.calls, 2);
    EXPECT_EQ (loaded->size, 3);
}

TEST (WavetableSlotSection, FilePathsLoadFromTheProductFolderOnly)
{
    struct Case
    {
        const char* path;
        bool preferExpansions, fromExpansions;
        const char* expected;   // relative to the product folder, or null for no load
    };

    // Backslashes count as slashes. A slot made for expansions uses "Expansions" whatever the
    // preference; for others the preference picks "Expansions" or "LFOs". Absolute, home and drive
    // paths are refused, and so is a step that is empty, "." or "..", even where the result would
    // stay inside, as with "a/..". Dots within a longer name, as in "..hidden", are fine.
    const Case cases[] = {
        { "Basic\\Saw.wav", true, false, "Expansions/Basic/Saw.wav" },
        { "Basic\\Saw.wav", false, false, "LFOs/Basic/Saw.wav" },
        { "Basic/Saw.wav", false, true, "Expansions/Basic/Saw.wav" },
        { "", true, false, "Expansions" },
        { "/etc/passwd", true, false, nullptr },
        { "\\etc\\passwd", true, false, nullptr },
        { "~/secret", true, false, nullptr },
        { "C:\\Windows\\win.ini", true, false, nullptr },
        { "..\\..\\x", true, false, nullptr },
        { "Basic/../../LFOs/x", true, false, nullptr },
        { "a/..", true, false, nullptr },
        { "..", false, false, nullptr },
        { "..hidden/ok..wav", true, false, "Expansions/..hidden/ok..wav" },
        { "Basic/./Saw.wav", true, false, nullptr },
        { "Basic//Saw.wav", true, false, nullptr },
        { "Basic/", true, false, nullptr },
    };

    for (const auto& c : cases)
    {
        StateTestProcessor processor;
        processor.state.productFolder = juce::File ("/tmp/tarvo-product");
        processor.state.preferExpansionFolder = c.preferExpansions;
        auto* slot = processor.state.wavetableSlots.add (new RecordingSlot ("Osc", false, c.fromExpansions));
        // A marker: neither a refused nor an accepted path may change it by itself, which the last
        // check of the loop confirms.
        slot->path = "kept";

        auto xml = std::make_unique<juce::XmlElement> ("PluginState");
        xml->setAttribute ("Osc", c.path);
        processor.state.updateStateFromXML (xml.get());

        SCOPED_TRACE (c.path);
        auto* recorder = static_cast<RecordingSlot*> (slot);
        if (c.expected == nullptr)
        {
            EXPECT_TRUE (recorder->files.isEmpty());
        }
        else
        {
            ASSERT_EQ (recorder->files.size(), 1);
            EXPECT_EQ (recorder->files[0], processor.state.productFolder.getChildFile (c.expected));
            // The flag passed on is the slot's own setting and not the user's preference: in the
            // first case the preference is true and the flag false.
            EXPECT_EQ (recorder->flags[0], c.fromExpansions);
        }

        EXPECT_EQ (write (processor.state)->getStringAttribute ("Osc"), "kept");
    }
}
