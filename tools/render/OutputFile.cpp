#include "OutputFile.h"

namespace
{
// The writers own and delete their stream, and WAV rewrites its header when it is deleted: this stream
// records any failure where the writer's owner can still see it afterwards.
class CheckedOutputStream : public juce::OutputStream
{
public:
    CheckedOutputStream (const juce::File& file, std::shared_ptr<bool> failedFlag)
        : stream (file), failed (std::move (failedFlag))
    {
        if (stream.failedToOpen())
            *failed = true;
    }

    ~CheckedOutputStream() override
    {
        stream.flush();
        note (stream.getStatus().wasOk());
    }

    void flush() override
    {
        stream.flush();
        note (stream.getStatus().wasOk());
    }

    bool setPosition (juce::int64 position) override { return note (stream.setPosition (position)); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return note (stream.write (data, numBytes)); }

    bool openedOk() const { return stream.openedOk(); }
    juce::String getErrorMessage() const { return stream.getStatus().getErrorMessage(); }

private:
    bool note (bool ok)
    {
        if (! ok)
            *failed = true;
        return ok;
    }

    juce::FileOutputStream stream;
    std::shared_ptr<bool> failed;
};
}   // namespace

OutputFile::OutputFile (const juce::File& t, double rate, int channels, int bits)
    : target (t), sampleRate (rate), numChannels (channels), bitDepth (bits)
{
}

OutputFile::~OutputFile()
{
    writer.reset();
    temporary.reset();   // deletes the temporary file unless commit() moved it
}

juce::Result OutputFile::open()
{
    const auto path = target.getFullPathName();
    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
    {
        const auto created = folder.createDirectory();
        if (created.failed())
            return juce::Result::fail (path + ": cannot create the folder (" + created.getErrorMessage() + ")");
    }

    if (target.isDirectory())
        return juce::Result::fail (path + ": is a folder");

    std::unique_ptr<juce::AudioFormat> format;
    if (target.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (target.hasFileExtension ("wav"))
        format = std::make_unique<juce::WavAudioFormat>();
    else
        return juce::Result::fail (path + ": unsupported output format (name a .wav or .flac file)");

    // Hidden, beside the target, so that the final rename stays on one file system.
    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);

    auto stream = std::make_unique<CheckedOutputStream> (temporary->getFile(), streamFailed);
    if (! stream->openedOk())
        return juce::Result::fail (path + ": cannot be written (" + stream->getErrorMessage() + ")");

    writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitDepth, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail (path + ": " + format->getFormatName() + " cannot hold " + juce::String (bitDepth) +
                                   "-bit audio at " + juce::String (sampleRate) + " Hz");

    stream.release();   // now owned by the writer
    return juce::Result::ok();
}

bool OutputFile::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (writer == nullptr || writeFailed)
        return false;

    if (! writer->writeFromAudioSampleBuffer (buffer, 0, numSamples))
        writeFailed = true;

    return ! writeFailed && ! *streamFailed;
}

juce::Result OutputFile::commit()
{
    const auto path = target.getFullPathName();
    if (writer == nullptr)
        return juce::Result::fail (path + ": not open");

    writer.reset();   // finishes the header or the FLAC stream, and closes the file

    if (writeFailed || *streamFailed)
        return juce::Result::fail (path + ": writing failed (disk full or not writable?)");

    if (! temporary->overwriteTargetFileWithTemporary())
        return juce::Result::fail (path + ": cannot be replaced");

    return juce::Result::ok();
}
