#pragma once

// Files, signals and references shared by the renderer's tests.
#include "support/TempFolder.h"
#include "tools/RendererProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <sys/stat.h>

namespace tarvo::test
{
/** A fresh folder per test: work (the renderer's working directory) and scratch (its captured streams). */
class RendererFolder
{
public:
    RendererFolder() : root (TempFolder::makeUniqueFolder ("tarvo-render-test"))
    {
        work.createDirectory();
        scratch.createDirectory();
        tmp.createDirectory();
    }

    ~RendererFolder()
    {
        // Files a test made unreadable must be deletable again.
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
            chmod (entry.getFile().getFullPathName().toRawUTF8(), 0755);
        root.deleteRecursively();
    }

    RendererProcess::Outcome run (const juce::StringArray& arguments,
                                  const RendererProcess::Options& options = {}) const
    {
        return RendererProcess::run (arguments, work, scratch, options);
    }

    juce::File root;
    juce::File work{ root.getChildFile ("work") };
    juce::File scratch{ root.getChildFile ("scratch") };
    juce::File tmp{ root.getChildFile ("tmp") };   // the child's TMPDIR when a test sets it
};

/** Every file and folder under folder, hidden ones too, as sorted relative paths. */
juce::StringArray listAll (const juce::File& folder);

/** A deterministic test signal: two detuned tones whose level swells, with a little noise. */
juce::AudioBuffer<float> makeSignal (int channels, int frames, double sampleRate);

/** Writes with JUCE's writer for the extension; metadata as JUCE's WAV writer takes it. */
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits,
                 const juce::StringPairArray& metadata = {});

struct Audio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    juce::StringPairArray metadata;
};

/** Reads with JUCE's reader (WAV, AIFF or FLAC by extension); an empty Audio when it cannot. */
Audio readAudio (const juce::File& file);

/** The reference: the processor driven directly, with the normalised values a host would send. */
juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                                          float driveValue, float typeValue, float bypassValue);

/** Index of the first sample that differs by more than tolerance (after clipping the reference to the
    file's range when the file holds integers), or -1. */
juce::int64 firstMismatch (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                           float tolerance, bool clip);

float lsb (int bits);

void expectSameAudio (const Audio& actual, const juce::AudioBuffer<float>& expected, double sampleRate, int bits);

/** A WAV file written byte by byte, for the headers JUCE's writer does not make. */
struct WavBytes
{
    int formatTag = 1;   // 1 PCM, 3 float, anything else to test refusals
    int bits = 16;
    int channels = 1;
    int sampleRate = 44100;
    bool extensible = false;                   // WAVE_FORMAT_EXTENSIBLE with formatTag as its sub-format
    juce::uint32 riffSize = 0, dataSize = 0;   // 0: the true sizes
    juce::uint32 formatChunkSize = 0;          // 0: the true size
    bool withData = true;
    const char* riffId = "RIFF";
    juce::MemoryBlock chunksBeforeData, chunksAfterData;   // whole chunks, see chunk()

    /** Samples in the file's own encoding: integers round (x 2^(bits-1)). */
    juce::MemoryBlock encode (const juce::AudioBuffer<float>& audio) const;
    /** What a correct reader returns for audio stored this way. */
    juce::AudioBuffer<float> decoded (const juce::AudioBuffer<float>& audio) const;
    juce::MemoryBlock build (const juce::AudioBuffer<float>& audio) const;
    void write (const juce::File& file, const juce::AudioBuffer<float>& audio) const;
};
/** One RIFF (little-endian) or AIFF (big-endian) chunk, padded to an even size; claimedSize replaces
    the true size in its header when set. */
juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body, bool bigEndian = false,
                         std::optional<juce::uint32> claimedSize = {});
juce::MemoryBlock textBlock (const juce::String& text);

/** An AIFF file of 16-bit big-endian samples, written byte by byte, with its sizes open to damage. */
struct AiffBytes
{
    int channels = 1;
    std::optional<juce::uint32> claimedFrames;   // the true count when unset
    juce::uint32 soundOffset = 0;
    const char* compression = nullptr;   // an AIFC file with this compression type when set
    juce::MemoryBlock chunksAfterSound;
    juce::MemoryBlock build (const juce::AudioBuffer<float>& audio) const;
    void write (const juce::File& file, const juce::AudioBuffer<float>& audio) const;
};

/** Runs a program with arguments (a tool such as sox, ffprobe or metaflac) under a watchdog; its stdout,
    or a failure naming what it printed on stderr. */
struct ToolOutput
{
    int exitCode = -1;
    juce::String out;
};
ToolOutput runTool (const juce::StringArray& command, int timeoutMs = 60000);
}   // namespace tarvo::test
