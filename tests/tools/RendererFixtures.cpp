/*
 * Makes test audio, stores it in files and reads results back, so that tests can compare a
 * rendered file with what it should hold. A signal from makeSignal goes to disk through JUCE's
 * writers, or through the WAV and AIFF builders when a test needs control over header bytes and
 * claimed sizes. After a render, readAudio loads the output and firstMismatch compares it with a
 * reference, such as the one renderInProcess gets from the processor itself. The functions share
 * no state. A failed ASSERT in a helper marks the test as failed but returns from the helper
 * alone, so the test carries on.
 */
#include "tools/RendererFixtures.h"

#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvo::test
{
/** Every file and folder under folder, hidden ones too, as sorted relative paths. */
juce::StringArray listAll (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (folder));
    // The directory order depends on the file system; sorting, with case respected, lets tests
    // compare the list with a fixed one.
    names.sort (false);
    return names;
}

/** A deterministic test signal: two detuned tones whose level swells, with a little noise. */
juce::AudioBuffer<float> makeSignal (int channels, int frames, double sampleRate)
{
    // The fixed seed makes equal arguments give equal samples. Channel 0 is filled completely
    // before channel 1, so a mono and a stereo signal of the same length share their first
    // channel.
    juce::AudioBuffer<float> buffer (channels, frames);
    juce::Random random (1234);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const auto t = i / sampleRate;
            // Rises from 0.15 at the start to 0.75 after 0.15 s and falls back by 0.3 s. The peak
            // stays below 0.75 * 0.9 + 0.01 = 0.685, so integer files hold the signal without
            // clipping.
            const auto swell = 0.15 + 0.6 * std::sin (juce::MathConstants<double>::pi * t / 0.3) *
                                          std::sin (juce::MathConstants<double>::pi * t / 0.3);
            // The first tone is 220 Hz in channel 0 and 223 Hz in channel 1, so swapped or
            // duplicated channels show up in a comparison.
            const auto value = swell * (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 3.0 * c) * t) +
                                        0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * t)) +
                               0.02 * (random.nextDouble() - 0.5);
            buffer.setSample (c, i, (float) value);
        }
    return buffer;
}
namespace
{
// Decides by extension alone, and whatever is not AIFF or FLAC is treated as WAV.
std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    if (file.hasFileExtension ("aif;aiff;aifc"))
        return std::make_unique<juce::AiffAudioFormat>();
    if (file.hasFileExtension ("flac"))
        return std::make_unique<juce::FlacAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}

}   // namespace

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits,
                 const juce::StringPairArray& metadata)
{
    auto format = formatFor (file);
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), bits, metadata, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once it has been created. Releasing earlier would leak the stream
    // if no writer came back; not releasing would delete it twice. The file is complete when the
    // writer is destroyed on return.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

Audio readAudio (const juce::File& file)
{
    Audio audio;
    auto format = formatFor (file);
    std::unique_ptr<juce::AudioFormatReader> reader (
        format->createReaderFor (file.createInputStream().release(), true));
    // An unreadable file gives an empty buffer, which then fails a test's size checks.
    if (reader == nullptr)
        return audio;

    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = reader->bitsPerSample;
    audio.metadata = reader->metadataValues;
    audio.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

/** The reference: the processor driven directly, with the normalised values a host would send. */
juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                                          float driveValue, float typeValue, float bypassValue)
{
    // Takes one or two channels: anything other than mono is set up as stereo.
    auto processor = std::make_unique<DistortionAudioProcessor>();
    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (processor->setBusesLayout (layout));
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);

    // setValue takes the normalised range from 0 to 1. The values are set before prepareToPlay, so
    // the processor is prepared with them already in place.
    processor->state.getParameter (DRIVE)->setValue (driveValue);
    processor->state.getParameter (TYPE)->setValue (typeValue);
    processor->state.getParameter (BYPASS)->setValue (bypassValue);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 1000 frames in blocks of 512 give 512 and then 488.
        const auto length = juce::jmin (blockSize, output.getNumSamples() - start);
        // Refers to the samples of output without copying them, so processBlock changes output in
        // place.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->processBlock (block, midi);
    }
    return output;
}

/** Index of the first sample that differs by more than tolerance (after clipping the reference to the
    file's range when the file holds integers), or -1. */
juce::int64 firstMismatch (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                           float tolerance, bool clip)
{
    // The result counts through one channel after another: frame 5 of channel 1 in a buffer of
    // 3000 frames is 3005. actual must have at least the channels and frames of expected, and
    // anything beyond them is not compared.
    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
        {
            auto want = expected.getSample (c, i);
            if (clip)
                want = juce::jlimit (-1.0f, 1.0f, want);
            const auto got = actual.getSample (c, i);
            if (tolerance == 0.0f ? got != want : std::abs (got - want) > tolerance)
                return (juce::int64) c * expected.getNumSamples() + i;
        }
    return -1;
}

// One integer step plus one per cent for float rounding, so about 1.01 / 32768 at 16 bits.
// expectSameAudio does not call it for 32 bits, where the shift would not fit an int.
float lsb (int bits) { return 1.01f / (float) (1 << (bits - 1)); }

void expectSameAudio (const Audio& actual, const juce::AudioBuffer<float>& expected, double sampleRate, int bits)
{
    // The sizes must match before firstMismatch reads both buffers by the same indices. At 32 bits
    // the samples must be equal and are not clipped; with fewer bits one step of difference is
    // allowed.
    ASSERT_EQ (actual.buffer.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.buffer.getNumSamples(), expected.getNumSamples());
    EXPECT_EQ (actual.sampleRate, sampleRate);
    EXPECT_EQ (actual.bitsPerSample, (unsigned int) bits);
    EXPECT_EQ (firstMismatch (actual.buffer, expected, bits == 32 ? 0.0f : lsb (bits), bits != 32), -1);
}

juce::MemoryBlock WavBytes::encode (const juce::AudioBuffer<float>& audio) const
{
    juce::MemoryOutputStream out;
    const auto bytes = (bits + 7) / 8;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const auto x = audio.getSample (c, i);
            if (formatTag == 3 && bits == 64)
                out.writeDouble ((double) x);
            else if (formatTag == 3)
                out.writeFloat (x);
            else
            {
                // At 16 bits the scale is 32768, so -1.0 becomes -32768 while 1.0 would become
                // 32768 and is held at 32767.
                const auto scale = std::ldexp (1.0, bits - 1);
                auto k = (juce::int64) juce::jlimit (-scale, scale - 1.0, std::nearbyint ((double) x * scale));
                // WAV stores samples of up to 8 bits unsigned, so silence becomes 128 and the
                // range 0 to 255.
                if (bits <= 8)
                    k += 128;
                // Writes the low byte first, which also covers 24-bit samples, for which the
                // stream has no call of its own here.
                for (int b = 0; b < bytes; ++b)
                    out.writeByte ((char) ((k >> (8 * b)) & 0xff));
            }
        }
    return out.getMemoryBlock();
}

// Gives the samples a reader should get from encode(): 1.0 at 16 bits comes back as 32767 / 32768.
// The rounding and limits must stay the same as in encode(), or exact comparisons fail. Float
// formats hold the samples unchanged.
juce::AudioBuffer<float> WavBytes::decoded (const juce::AudioBuffer<float>& audio) const
{
    juce::AudioBuffer<float> result (audio);
    if (formatTag == 3)
        return result;
    const auto scale = std::ldexp (1.0, bits - 1);
    for (int c = 0; c < result.getNumChannels(); ++c)
        for (int i = 0; i < result.getNumSamples(); ++i)
            result.setSample (
                c, i,
                (float) (juce::jlimit (-scale, scale - 1.0, std::nearbyint ((double) audio.getSample (c, i) * scale)) /
                         scale));
    return result;
}

juce::MemoryBlock WavBytes::build (const juce::AudioBuffer<float>& audio) const
{
    const auto samples = encode (audio);
    const auto bytes = (bits + 7) / 8;
    juce::MemoryOutputStream fmt;
    fmt.writeShort ((short) (extensible ? 0xfffe : formatTag));
    fmt.writeShort ((short) channels);
    fmt.writeInt (sampleRate);
    fmt.writeInt (sampleRate * channels * bytes);
    fmt.writeShort ((short) (channels * bytes));
    fmt.writeShort ((short) bits);
    if (extensible)
    {
        // The extension has 2 + 4 + 16 = 22 bytes. Its last 16 start with the real format tag,
        // because the tag at the front of the chunk is then 0xfffe.
        fmt.writeShort (22);
        fmt.writeShort ((short) bits);
        fmt.writeInt (channels == 1 ? 4 : 3);
        const juce::uint8 guidTail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        fmt.writeShort ((short) formatTag);
        fmt.write (guidTail, sizeof (guidTail));
    }

    juce::MemoryOutputStream out;
    // Must count exactly what is written below. For 2000 frames of 16-bit mono with a plain header
    // and no other chunks that is 4 + 8 + 16 + 8 + 4000 = 4036.
    const auto body = 4 + 8 + (int) fmt.getDataSize() + (withData ? 8 + (int) samples.getSize() : 0) +
                      (int) chunksBeforeData.getSize() + (int) chunksAfterData.getSize() +
                      (withData ? (int) (samples.getSize() & 1) : 0);
    out.write (riffId, 4);
    // Here and for the fmt and data sizes, zero means the true size and any other value is written
    // as a claim, without changing the bytes that follow.
    out.writeInt ((int) (riffSize != 0 ? riffSize : (juce::uint32) body));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt ((int) (formatChunkSize != 0 ? formatChunkSize : (juce::uint32) fmt.getDataSize()));
    out << fmt.getMemoryBlock();
    out << chunksBeforeData;
    if (withData)
    {
        out.write ("data", 4);
        out.writeInt ((int) (dataSize != 0 ? dataSize : (juce::uint32) samples.getSize()));
        out << samples;
        // The pad byte is part of the RIFF size above but not of the data chunk's own size.
        if ((samples.getSize() & 1) != 0)
            out.writeByte (0);
    }
    out << chunksAfterData;
    return out.getMemoryBlock();
}

void WavBytes::write (const juce::File& file, const juce::AudioBuffer<float>& audio) const
{
    const auto data = build (audio);
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
}
// claimedSize changes the size field and nothing else. The padding follows the real body, so 7
// bytes of text take 4 + 4 + 7 + 1 = 16 bytes whatever the header claims.
juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body, bool bigEndian,
                         std::optional<juce::uint32> claimedSize)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    const auto size = (int) claimedSize.value_or ((juce::uint32) body.getSize());
    if (bigEndian)
        out.writeIntBigEndian (size);
    else
        out.writeInt (size);
    out << body;
    if ((body.getSize() & 1) != 0)
        out.writeByte (0);
    return out.getMemoryBlock();
}

// Holds no terminating zero; callers that need one join zeros (1) to it.
juce::MemoryBlock textBlock (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

juce::MemoryBlock AiffBytes::build (const juce::AudioBuffer<float>& audio) const
{
    juce::MemoryOutputStream common;
    common.writeShortBigEndian ((short) channels);
    // Being optional, the claim can also be zero, which the WAV size fields cannot express.
    common.writeIntBigEndian ((int) claimedFrames.value_or ((juce::uint32) audio.getNumSamples()));
    common.writeShortBigEndian (16);
    const juce::uint8 rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    common.write (rate44100, sizeof (rate44100));
    if (compression != nullptr)
    {
        common.write (compression, 4);
        common.writeShort (0);   // an empty name, padded to an even size
    }

    juce::MemoryOutputStream sound;
    // The offset is written as a claim: no filler bytes follow it, and the samples start right
    // after these two fields.
    sound.writeIntBigEndian ((int) soundOffset);
    sound.writeIntBigEndian (0);
    // Loops over the channels member, so the buffer must have at least that many.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
            sound.writeShortBigEndian (
                (short) juce::jlimit (-32768.0, 32767.0, std::nearbyint ((double) audio.getSample (c, i) * 32768.0)));

    juce::MemoryOutputStream form;
    form.write (compression != nullptr ? "AIFC" : "AIFF", 4);
    form << chunk ("COMM", common.getMemoryBlock(), true) << chunk ("SSND", sound.getMemoryBlock(), true)
         << chunksAfterSound;
    return chunk ("FORM", form.getMemoryBlock(), true);
}

void AiffBytes::write (const juce::File& file, const juce::AudioBuffer<float>& audio) const
{
    const auto data = build (audio);
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
}

ToolOutput runTool (const juce::StringArray& command, int timeoutMs)
{
    // Reading the output below has no time limit of its own, so the watchdog covers a tool that
    // hangs there. It allows five seconds more than the timeout, 35 s for 30000 ms, so the normal
    // kill comes first.
    const Watchdog watchdog ("running " + command.joinIntoString (" ").toStdString(),
                             std::chrono::seconds (timeoutMs / 1000 + 5));
    ToolOutput result;
    juce::ChildProcess child;
    // Captures standard output alone. When the tool cannot be started, or runs out of time below,
    // exitCode keeps the initial value it has in ToolOutput.
    if (! child.start (command, juce::ChildProcess::wantStdOut))
        return result;
    // Read before waiting: a tool that fills the pipe blocks until someone reads it, and waiting
    // first would then run into the timeout.
    result.out = child.readAllProcessOutput();
    if (! child.waitForProcessToFinish (timeoutMs))
    {
        child.kill();
        return result;
    }
    result.exitCode = (int) child.getExitCode();
    return result;
}
}   // namespace tarvo::test
