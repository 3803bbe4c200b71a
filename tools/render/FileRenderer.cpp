#include "FileRenderer.h"

#include "LevelMeter.h"
#include "OutputFile.h"
#include "ProcessorHost.h"
#include "ProgressBar.h"

#include <filesystem>
#include <iostream>
#include <memory>

namespace
{
// Files are streamed in chunks of whole blocks, so the block sequence does not depend on the chunking.
constexpr int framesPerChunk = 32768;

juce::String displayPath (const juce::File& file)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf (cwd) ? file.getRelativePathFrom (cwd) : file.getFullPathName();
}

}   // namespace

FileRenderer::FileRenderer (const RenderOptions& o, const std::atomic<bool>& stop) : options (o), stopRequested (stop)
{
}

juce::File FileRenderer::defaultOutputFor (const juce::File& input, const juce::File& folder,
                                           const juce::String& format)
{
    const auto directory = folder == juce::File() ? input.getParentDirectory() : folder;
    return directory.getChildFile (input.getFileNameWithoutExtension() + "-tarvo." + format);
}

bool FileRenderer::refersToSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    namespace fs = std::filesystem;
    const fs::path pathA (a.getFullPathName().toStdString()), pathB (b.getFullPathName().toStdString());
    std::error_code error;
    if (fs::exists (pathA, error) && fs::exists (pathB, error) && fs::equivalent (pathA, pathB, error))
        return true;

    const auto canonicalA = fs::weakly_canonical (pathA, error);
    if (error)
        return false;
    const auto canonicalB = fs::weakly_canonical (pathB, error);
    return ! error && canonicalA == canonicalB;
}

juce::Result FileRenderer::run()
{
    std::vector<std::unique_ptr<InputFile>> inputs;
    juce::Array<juce::File> outputs;

    for (const auto& file : options.inputs)
    {
        inputs.push_back (std::make_unique<InputFile> (file));
        if (inputs.back()->getStatus().failed())
            return inputs.back()->getStatus();

        outputs.add (options.outputFile != juce::File()
                         ? options.outputFile
                         : defaultOutputFor (file, options.outputFolder, options.outputFormat));
    }

    for (int o = 0; o < outputs.size(); ++o)
    {
        for (const auto& input : options.inputs)
            if (refersToSameFile (outputs[o], input))
                return juce::Result::fail (outputs[o].getFullPathName() + ": the output would overwrite the input " +
                                           input.getFullPathName());

        for (int other = 0; other < o; ++other)
            if (refersToSameFile (outputs[o], outputs[other]))
                return juce::Result::fail (outputs[o].getFullPathName() + ": both " +
                                           options.inputs[other].getFullPathName() + " and " +
                                           options.inputs[o].getFullPathName() + " would be written to it");

        if (outputs[o].isDirectory())
            return juce::Result::fail (outputs[o].getFullPathName() + ": is a folder");
    }

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto result = render (*inputs[i], outputs[(int) i]);
        if (result.failed())
            return result;
    }

    return juce::Result::ok();
}

juce::Result FileRenderer::render (InputFile& input, const juce::File& output)
{
    const auto startTime = juce::Time::getMillisecondCounterHiRes();

    ProcessorHost::Settings settings;
    settings.sampleRate = input.getSampleRate();
    settings.numChannels = input.getNumChannels();
    settings.blockSize = options.blockSize;
    settings.amount = options.amount.value_or (0.0f);
    settings.type = options.type;
    settings.bypass = options.bypass;

    ProcessorHost host (settings);
    if (host.getStatus().failed())
        return juce::Result::fail (input.getFile().getFullPathName() + ": " + host.getStatus().getErrorMessage());

    OutputFile out (output, settings.sampleRate, settings.numChannels, options.bitDepth);
    if (const auto opened = out.open(); opened.failed())
        return opened;

    const auto chunk = options.blockSize * juce::jmax (1, framesPerChunk / options.blockSize);
    juce::AudioBuffer<float> buffer (settings.numChannels, chunk);
    LevelMeter inputLevels, outputLevels;
    ProgressBar progress (std::cerr, ProgressBar::modeFor (options.progress), input.getFile().getFileName());

    const auto length = input.getLengthInSamples();
    for (juce::int64 position = 0; position < length; position += chunk)
    {
        if (stopRequested.load())
            return juce::Result::fail ("interrupted; " + output.getFullPathName() + " was not written");

        const auto numSamples = (int) juce::jmin ((juce::int64) chunk, length - position);
        if (! input.read (buffer, position, numSamples))
            return juce::Result::fail (input.getFile().getFullPathName() + ": read error at sample " +
                                       juce::String (position));

        inputLevels.add (buffer, numSamples);
        host.process (buffer, numSamples);
        outputLevels.add (buffer, numSamples);

        if (! out.write (buffer, numSamples))
            return juce::Result::fail (output.getFullPathName() + ": writing failed (disk full or not writable?)");

        progress.update ((double) (position + numSamples) / (double) length);
    }
    progress.update (1.0);
    progress.finish();

    if (const auto committed = out.commit(); committed.failed())
        return committed;

    const auto seconds = (double) length / settings.sampleRate;
    const auto elapsed = juce::jmax (1.0e-3, (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0);
    const auto clipped = options.bitDepth < 32 && outputLevels.getPeak() > 1.0f;

    std::cout << displayPath (input.getFile()) << " -> " << displayPath (output) << ": " << juce::String (seconds, 2)
              << " s, " << (settings.numChannels == 1 ? "mono" : "stereo") << ", "
              << juce::String (settings.sampleRate, 0) << " Hz, " << options.bitDepth << "-bit"
              << " | " << host.describeParameters() << " | in peak " << LevelMeter::formatDb (inputLevels.getPeak())
              << ", RMS " << LevelMeter::formatDb (inputLevels.getRms()) << " | out peak "
              << LevelMeter::formatDb (outputLevels.getPeak()) << ", RMS "
              << LevelMeter::formatDb (outputLevels.getRms()) << (clipped ? " (clipped at 0 dBFS in the file)" : "")
              << " | " << juce::String (seconds / elapsed, 1) << "x real time" << std::endl;

    return juce::Result::ok();
}
