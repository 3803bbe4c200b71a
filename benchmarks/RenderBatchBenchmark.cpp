// Prints how long the renderer takes for batches of 100, 300 and 1000 one-sample WAV files, and the time
// per file relative to the smallest batch: a flat ratio means the batch costs grow linearly.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>

namespace
{
// Writes a mono 16-bit WAV at 44.1 kHz with a single sample, so that a render spends its time on
// per-file work rather than on audio.
void writeOneSampleFile (const juce::File& file)
{
    juce::AudioBuffer<float> buffer (1, 1);
    buffer.setSample (0, 0, 0.25f);
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
    // A created writer owns the stream and deletes it, so the unique_ptr must let go first or the
    // stream would be deleted twice. Without a writer the unique_ptr keeps the stream and frees
    // it.
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, 1);
    }
}

// Returns the wall-clock seconds of one renderer run over count files, or -1.0 when the process
// does not start or exits with a non-zero code.
double secondsFor (const juce::File& folder, int count)
{
    const auto inputs = folder.getChildFile ("in" + juce::String (count));
    inputs.createDirectory();
    juce::StringArray command{ TARVO_RENDER_EXE,
                               "--no-progress",
                               "-j",
                               "4",
                               "-d",
                               folder.getChildFile ("out" + juce::String (count)).getFullPathName() };
    for (int i = 0; i < count; ++i)
    {
        const auto file = inputs.getChildFile ("take-" + juce::String (i).paddedLeft ('0', 4) + ".wav");
        writeOneSampleFile (file);
        command.add (file.getFullPathName());
    }

    juce::ChildProcess child;
    // The clock starts after the inputs are written, so only the child's start, work and exit are
    // counted.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // With stream flags of 0 no output is captured, so there is no pipe to drain during the wait.
    if (! child.start (command, 0))
        return -1.0;
    child.waitForProcessToFinish (-1);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    return child.getExitCode() == 0 ? seconds : -1.0;
}
}   // namespace

int main()
{
    const auto folder = juce::File::createTempFile ("tarvo-batch-benchmark");
    folder.createDirectory();

    std::printf ("%8s %10s %14s %10s\n", "files", "seconds", "ms per file", "ratio");
    double baseline = 0.0;
    for (const auto count : { 100, 300, 1000 })
    {
        const auto seconds = secondsFor (folder, count);
        if (seconds < 0.0)
        {
            std::printf ("%8d   the render failed\n", count);
            folder.deleteRecursively();
            return 1;
        }
        const auto perFile = seconds * 1000.0 / count;
        // Zero means not set yet, so the first batch becomes the reference. If 100 files take 2 s
        // (20 ms each) and 1000 take 30 s (30 ms each), the last ratio is 1.50.
        if (baseline == 0.0)
            baseline = perFile;
        std::printf ("%8d %10.2f %14.2f %10.2f\n", count, seconds, perFile, perFile / baseline);
    }
    folder.deleteRecursively();
    return 0;
}
