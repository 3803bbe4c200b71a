/*
 * Renders a batch of files through the processor, with one Job per input and a pool of worker
 * threads. run() prepares the jobs, checks each output before rendering starts, renders, and then
 * reports the first failed job in input order. A worker takes the next job index and streams that
 * input through a ProcessorHost of its own into an OutputFile, which is committed only after the
 * last sample. Workers and the calling thread share atomic job states; a failure sets abandon,
 * which is polled between chunks just like the stop flag. The calling thread does the printing,
 * with summaries in input order.
 */
#include "FileRenderer.h"

#include "LevelMeter.h"
#include "OutputFile.h"
#include "ProcessorHost.h"
#include "ProgressBar.h"
#include "RawPath.h"
#include "StandardStreams.h"
#include "TemporaryFiles.h"

#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>

namespace
{
// Files are streamed in chunks of whole blocks, so the block sequence does not depend on the chunking.
constexpr int framesPerChunk = 32768;

// Seconds, or samples for a file too short for seconds to say anything.
juce::String durationText (juce::int64 frames, double sampleRate)
{
    // The limit is 10 ms: at 48 kHz, 479 frames print as "479 samples" and 480 as "0.01 s".
    if ((double) frames < sampleRate / 100.0)
        return juce::String (frames) + (frames == 1 ? " sample" : " samples");
    return juce::String ((double) frames / sampleRate, 2) + " s";
}

// Only paths below the working directory are shortened, so the result never starts with a chain of
// "../".
juce::String displayPath (const juce::File& file)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf (cwd) ? file.getRelativePathFrom (cwd) : file.getFullPathName();
}

const juce::String standardInputName ("standard input");

// The cores this process may run on (taskset, cgroups), not all the machine has.
int availableCores()
{
    // The call can fail on a machine with more processors than cpu_set_t has room for; the
    // machine's own count is then used.
    cpu_set_t set;
    CPU_ZERO (&set);
    if (sched_getaffinity (0, sizeof (set), &set) == 0 && CPU_COUNT (&set) > 0)
        return CPU_COUNT (&set);
    return juce::SystemStats::getNumCpus();
}

// The processor's parameters and settings are made and destroyed one at a time; the audio runs in parallel.
std::mutex& processorLifetimeLock()
{
    // A local static is initialised once even when several workers arrive together, and it makes
    // this one lock for the whole process.
    static std::mutex mutex;
    return mutex;
}
}   // namespace

// Held by pointer in jobs, because its atomics cannot be moved when the vector grows. During
// rendering a single worker writes to a job while the calling thread watches state and progress.
// The plain fields may be read only after state shows a final value, since they are filled in
// before it is set.
struct FileRenderer::Job
{
    enum class State
    {
        waiting,
        running,
        done,
        failed,
        cancelled   // stopped because another file failed
    };

    std::unique_ptr<InputFile> input;
    juce::File output;   // juce::File() for standard output
    juce::String summary;
    juce::StringArray warnings;
    juce::Result result{ juce::Result::ok() };
    std::atomic<double> progress{ 0.0 };
    std::atomic<State> state{ State::waiting };
};

FileRenderer::FileRenderer (const RenderOptions& o, const std::atomic<bool>& stop) : options (o), stopRequested (stop)
{
}

FileRenderer::~FileRenderer()
{
    // A destructor's body runs before the members are destroyed, so the file leaves the
    // TemporaryFiles list while spooledInput still exists. juce::TemporaryFile then deletes the
    // file itself.
    if (spooledInput != nullptr)
        TemporaryFiles::remove (spooledInput->getFile());
}

// With format "flac", take.wav becomes take-tarvo.flac, next to the input or in folder if one is
// given. The input's extension is dropped, so take.wav and take.aiff lead to the same name;
// checkOutputs() refuses such a pair.
juce::File FileRenderer::defaultOutputFor (const juce::File& input, const juce::File& folder,
                                           const juce::String& format)
{
    const auto directory = folder == juce::File() ? input.getParentDirectory() : folder;
    return directory.getChildFile (input.getFileNameWithoutExtension() + "-tarvo." + format);
}

juce::String FileRenderer::formatSpeed (double audioSeconds, double computeSeconds)
{
    // The lower bound avoids a division by zero when a very short file takes no measurable time.
    const auto ratio = audioSeconds / juce::jmax (computeSeconds, 1.0e-6);
    if (ratio >= 100.0)
        return juce::String (juce::roundToInt (ratio)) + "x";
    // Keeps about three significant digits: 60 s computed in 2 s gives "30.0x", in 0.5 s "120x",
    // and a ratio of 0.05 gives "0.0500x".
    const auto decimals = ratio >= 10.0 ? 1 : ratio >= 1.0 ? 2 : ratio >= 0.1 ? 3 : 4;
    return juce::String (ratio, decimals) + "x";
}

juce::Result FileRenderer::readStandardInput()
{
    if (StandardStreams::inputIsTerminal())
        return juce::Result::fail ("standard input is a terminal; pipe a WAV, AIFF or FLAC stream into it");

    // The readers seek, and a pipe cannot: the stream is kept in a temporary file while it is rendered.
    spooledInput = std::make_unique<juce::TemporaryFile> (TemporaryFiles::folder().getChildFile ("tarvo-render-input"),
                                                          juce::TemporaryFile::useHiddenFile);
    // Listed before the copy begins, so that the file is already known to TemporaryFiles if the
    // copy is interrupted.
    TemporaryFiles::add (spooledInput->getFile());
    return StandardStreams::readInputInto (spooledInput->getFile(), stopRequested);
}

// Creates the jobs in input order, so jobs[i] belongs to options.inputs[i]. An empty juce::File
// stands for standard input among the inputs and for standard output in a job. The first problem
// ends the preparation, before any output has been opened.
juce::Result FileRenderer::prepareInputs()
{
    if (options.outputToStandardOutput && StandardStreams::outputIsTerminal())
        return juce::Result::fail ("standard output is a terminal; redirect it, or name a file with --output");

    for (const auto& file : options.inputs)
    {
        // A stream has no name or folder from which defaultOutputFor() could derive an output.
        if (file == juce::File() && options.outputFile == juce::File() && ! options.outputToStandardOutput)
            return juce::Result::fail ("standard input needs --output: a file, or - for standard output");

        auto job = std::make_unique<Job>();
        if (file == juce::File())
        {
            if (const auto read = readStandardInput(); read.failed())
                return read;
            job->input = std::make_unique<InputFile> (spooledInput->getFile(), standardInputName);
        }
        else
        {
            job->input = std::make_unique<InputFile> (file);
        }

        if (job->input->getStatus().failed())
            return job->input->getStatus();

        // Standard output comes first, then a named file, then a derived name. A named file is
        // given to every job, so several inputs with one output file are caught later as two jobs
        // writing to the same target.
        if (options.outputToStandardOutput)
            job->output = juce::File();
        else if (options.outputFile != juce::File())
            job->output = options.outputFile;
        else
            job->output = defaultOutputFor (file, options.outputFolder, options.outputFormat);

        jobs.push_back (std::move (job));
    }
    return juce::Result::ok();
}

namespace
{
/** The ways one file can be named: its path with "." and ".." and symbolic links resolved as far as it
    exists, and, when it exists, its device and inode (which hard links share). Each computed once. */
struct FileIdentity
{
    std::string path, inode;

    explicit FileIdentity (const juce::File& file)
    {
        namespace fs = std::filesystem;
        // With an error_code the call reports failure instead of throwing. weakly_canonical also
        // accepts a path whose last parts do not exist, which is the usual case for an output; on
        // an error the path is only tidied up as text.
        std::error_code error;
        const fs::path raw (RawPath::toBytes (file));
        const auto canonical = fs::weakly_canonical (raw, error);
        path = error ? raw.lexically_normal().string() : canonical.string();
        // stat follows symbolic links, so a link and its target get the same inode text. The
        // device number is included because inode numbers are unique only within one file system.
        // For a file that does not exist, inode stays empty.
        struct stat properties;
        if (stat (raw.c_str(), &properties) == 0)
            inode = std::to_string (properties.st_dev) + ":" + std::to_string (properties.st_ino);
    }
};

/** Which index first claimed a path or an inode. */
class IdentityIndex
{
public:
    /** The index already holding the same file, or -1 after recording this one under index. */
    int claim (const FileIdentity& identity, int index)
    {
        if (const auto found = find (identity); found >= 0)
            return found;
        // Recorded under both names, since a later file may match by either one: a hard link has
        // another path but the same inode, while an output still to be created can match by path
        // alone.
        paths.emplace (identity.path, index);
        if (! identity.inode.empty())
            inodes.emplace (identity.inode, index);
        return -1;
    }

    // Gives the index under which the file was claimed, or -1. The path is tried first; the inode
    // then catches hard links.
    int find (const FileIdentity& identity) const
    {
        if (const auto it = paths.find (identity.path); it != paths.end())
            return it->second;
        if (! identity.inode.empty())
            if (const auto it = inodes.find (identity.inode); it != inodes.end())
                return it->second;
        return -1;
    }

private:
    std::unordered_map<std::string, int> paths, inodes;
};
}   // namespace

// Runs over the whole batch before renderAll(), so one bad target stops the run before any file
// has been rendered.
juce::Result FileRenderer::checkOutputs() const
{
    // Hash lookups of identities computed once per file: a batch of n files costs n, not n^2.
    IdentityIndex inputs, outputs;
    // All inputs are recorded before the first output is looked up, so that an output is compared
    // with every input and not just its own; otherwise a.wav could be overwritten while b.wav is
    // rendered. A repeated input is no error at this point, so the result of claim() is not used.
    for (int i = 0; i < options.inputs.size(); ++i)
        if (options.inputs[i] != juce::File())
            inputs.claim (FileIdentity (options.inputs[i]), i);

    for (size_t o = 0; o < jobs.size(); ++o)
    {
        const auto& output = jobs[o]->output;
        const auto& input = *jobs[o]->input;
        // A file's format follows from its extension; standard output has none, so there the
        // format option decides.
        if (const auto fits = OutputFile::checkFormat (
                output == juce::File() ? juce::String ("standard output") : output.getFullPathName(),
                output == juce::File() ? options.outputFormat : OutputFile::formatForExtension (output),
                input.getSampleRate(), input.getNumChannels(), options.bitDepth);
            fits.failed())
            return fits;
        if (output == juce::File())
            continue;

        const FileIdentity identity (output);
        if (const auto same = inputs.find (identity); same >= 0)
            return juce::Result::fail (output.getFullPathName() + ": the output would overwrite the input " +
                                       options.inputs[same].getFullPathName());

        // Returns the earlier job with the same target, which the message names along with this
        // one; -1 means the target was free and is now recorded for this job.
        if (const auto other = outputs.claim (identity, (int) o); other >= 0)
            return juce::Result::fail (output.getFullPathName() + ": both " +
                                       jobs[(size_t) other]->input->getDisplayName() + " and " +
                                       jobs[o]->input->getDisplayName() + " would be written to it");

        // What follows concerns only a target that exists. The read-only test is limited to
        // regular files and looks at the write bits of owner, group and others together: mode 0444
        // has none of them and is refused, while 0644 & 0222 leaves 0200 and passes.
        struct stat existing;
        if (stat (RawPath::toBytes (output).c_str(), &existing) != 0)
            continue;
        if (S_ISDIR (existing.st_mode))
            return juce::Result::fail (output.getFullPathName() + ": is a folder");
        if (options.noOverwrite)
            return juce::Result::fail (output.getFullPathName() + ": exists (--no-overwrite)");
        // Nobody may write it: whoever made it so did not mean it to be replaced in passing.
        if (S_ISREG (existing.st_mode) && (existing.st_mode & 0222) == 0 && ! options.replaceReadOnly)
            return juce::Result::fail (output.getFullPathName() +
                                       ": is read-only (give --replace-read-only to replace it)");
    }
    return juce::Result::ok();
}

juce::Result FileRenderer::run()
{
    // A stop while standard input is being copied also shows up as a failed preparation, so the
    // flag decides which message is given.
    if (const auto prepared = prepareInputs(); prepared.failed())
        return stopRequested.load() ? juce::Result::fail ("interrupted") : prepared;
    if (const auto checked = checkOutputs(); checked.failed())
        return checked;

    renderAll();

    // Failed jobs come before the plain "interrupted", because their message names the file.
    // Cancelled jobs are passed over: they ended only because of the failure reported here.
    for (const auto& job : jobs)
        if (job->state.load() == Job::State::failed)
            return job->result;

    // Reached with the flag set when the stop fell between files: the remaining jobs are still
    // waiting and none has failed.
    if (stopRequested.load())
        return juce::Result::fail ("interrupted");
    return juce::Result::ok();
}

void FileRenderer::renderAll()
{
    const auto numJobs = (int) jobs.size();
    // A job count of 0 or less means one worker per available core. The number is then limited to
    // the number of files: three files on eight cores get three workers.
    const auto wanted = options.jobs > 0 ? options.jobs : availableCores();
    const auto numWorkers = juce::jlimit (1, juce::jmax (1, numJobs), wanted);
    // With the audio on standard output, a line of text there would end up in the stream.
    auto& summaryStream = options.outputToStandardOutput ? std::cerr : std::cout;

    // The mutex guards running and goes with the condition variable; next and the job states are
    // atomics and need no lock.
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<int> next{ 0 };
    int running = numWorkers;

    // The threads use this function's locals by reference, so they must all be joined before it
    // returns.
    std::vector<std::thread> workers;
    for (int w = 0; w < numWorkers; ++w)
        workers.emplace_back (
            [&]
            {
                for (;;)
                {
                    // fetch_add hands each index to exactly one worker. If a stop is seen right
                    // afterwards, the job just drawn is not rendered and stays in the waiting
                    // state.
                    const auto index = next.fetch_add (1);
                    if (index >= numJobs || abandon.load() || stopRequested.load())
                        break;
                    render (*jobs[(size_t) index]);
                    // Wakes the calling thread, so that a summary appears at once and not only at
                    // its next timed wake-up.
                    const std::scoped_lock lock (mutex);
                    changed.notify_all();
                }
                const std::scoped_lock lock (mutex);
                --running;
                changed.notify_all();
            });

    const auto label = numJobs == 1 ? jobs[0]->input->getDisplayName().fromLastOccurrenceOf ("/", false, false)
                                    : juce::String ("total");
    ProgressBar progress (std::cerr, ProgressBar::modeFor (options.progress), RawPath::forDisplay (label));

    // Summaries in input order, each as soon as the files before it are finished, on a line of their own:
    // the bar is cleared first, and once the last is printed it is not drawn again.
    size_t printed = 0;
    // printed keeps its value between calls, so each job is dealt with once. The loop stops at the
    // first job still waiting or running, even if later ones are done. Failed and cancelled jobs
    // are passed without a line, as run() returns the error.
    const auto printFinished = [&]
    {
        for (; printed < jobs.size(); ++printed)
        {
            const auto& job = *jobs[printed];
            // Read once, so that all the branches below act on the same value while a worker may
            // be changing it.
            const auto state = job.state.load();
            if (state == Job::State::done || state == Job::State::failed || state == Job::State::cancelled)
            {
                // Before the last summary the bar shows the whole batch done, once, and goes for good.
                if (printed + 1 == jobs.size())
                {
                    showProgress (progress);
                    progress.finish();
                }
                progress.clear();
            }
            if (state == Job::State::done)
            {
                for (const auto& warning : job.warnings)
                    std::cerr << "tarvo-render: warning: " << RawPath::forDisplay (warning) << std::endl;
                summaryStream << RawPath::forDisplay (job.summary) << std::endl;
            }
            else if (state == Job::State::waiting || state == Job::State::running)
                break;
        }
    };

    {
        std::unique_lock lock (mutex);
        while (running > 0)
        {
            // There is no predicate on purpose: a notification, the timeout or a spurious wake-up
            // all lead to a redraw, and running is tested again by the loop. The timeout keeps the
            // bar moving while no file finishes.
            changed.wait_for (lock, std::chrono::milliseconds (100));
            // The bar is drawn without the lock, so that a slow terminal does not hold up workers
            // that want to report a finished file.
            lock.unlock();
            showProgress (progress);
            lock.lock();
            printFinished();
        }
    }

    for (auto& worker : workers)
        worker.join();

    showProgress (progress);
    progress.finish();
    // Needed when all workers end before running is first tested, since the loop body then never
    // runs. Otherwise printed already stands behind the finished jobs and nothing is printed
    // twice.
    printFinished();
}

// Files count equally, whatever their length: with four files, one done and one half way, the bar
// stands at (1 + 0.5) / 4 = 37.5 %. Failed and cancelled files fill their share of the bar but are
// not counted as finished in the text.
void FileRenderer::showProgress (ProgressBar& progress) const
{
    double total = 0.0;
    int finished = 0;
    juce::StringArray active;
    for (const auto& job : jobs)
    {
        const auto state = job->state.load();
        const auto fraction = state == Job::State::waiting   ? 0.0
                              : state == Job::State::running ? job->progress.load()
                                                             : 1.0;
        total += fraction;
        finished += state == Job::State::done ? 1 : 0;
        if (state == Job::State::running && jobs.size() > 1)
            active.add (RawPath::forDisplay (job->input->getDisplayName().fromLastOccurrenceOf ("/", false, false)) +
                        " " + juce::String (juce::roundToInt (fraction * 100.0)) + "%");
    }

    const auto detail = jobs.size() > 1 ? juce::String (finished) + "/" + juce::String ((int) jobs.size()) + " files" +
                                              (active.isEmpty() ? juce::String() : "; " + active.joinIntoString (", "))
                                        : juce::String();
    progress.update (total / (double) jobs.size(), detail);
}

// Runs on a worker and always leaves the job in a final state. The lambda gathers the early
// returns into one result, so that closing the input and setting the state happen in a single
// place.
void FileRenderer::render (Job& job)
{
    job.state = Job::State::running;
    auto& input = *job.input;
    Stream stream;
    const auto result = [&]() -> juce::Result
    {
        if (const auto opened = input.open(); opened.failed())
            return opened;

        ProcessorHost::Settings settings;
        settings.sampleRate = input.getSampleRate();
        settings.numChannels = input.getNumChannels();
        settings.blockSize = options.blockSize;
        // An absent Amount means 0 here, whereas the demo falls back to a default of its own.
        settings.amount = options.amount.value_or (0.0f);
        settings.type = options.type;
        settings.bypass = options.bypass;

        std::unique_ptr<ProcessorHost> host;
        {
            const std::scoped_lock lock (processorLifetimeLock());
            host = std::make_unique<ProcessorHost> (settings);
        }
        // Rendering happens outside the lifetime lock, so files are processed in parallel. The
        // result is kept in a variable because the host still has to be destroyed before
        // returning.
        const auto rendered = [&]
        {
            if (const auto status = host->getStatus(); status.failed())
                return juce::Result::fail (input.getDisplayName() + ": " + status.getErrorMessage());
            return renderThrough (job, *host, stream);
        }();
        const std::scoped_lock lock (processorLifetimeLock());
        // The explicit reset is needed: host was declared before lock, so left to the end of the
        // scope it would be destroyed only after the lock had been released.
        host.reset();
        return rendered;
    }();
    input.close();

    if (result.failed())
    {
        // Stored before the state, so that whoever sees the final state finds the message in
        // place.
        job.result = result;
        // A file stopped because another failed has not failed itself.
        job.state = stream.interrupted && ! stopRequested.load() ? Job::State::cancelled : Job::State::failed;
        // Makes the other workers stop at their next chunk and take no further files. A cancelled
        // job need not set it, because abandon is what stopped it.
        if (job.state == Job::State::failed)
            abandon = true;
        return;
    }

    job.warnings = input.getWarnings();
    if (input.getNumNonFiniteSamples() > 0)
        job.warnings.add (input.getDisplayName() + ": " + juce::String (input.getNumNonFiniteSamples()) +
                          " non-finite samples (NaN or infinity) replaced by 0 before processing");
    job.progress = 1.0;
    // Set last: as soon as the calling thread reads done, it prints the warnings and the summary,
    // so both must be complete by then.
    job.state = Job::State::done;
}

namespace
{
juce::Result writeFailure (const OutputFile& out)
{
    return juce::Result::fail (out.getDisplayName() + ": writing failed (disk full or not writable?)");
}
}   // namespace

juce::Result FileRenderer::interrupted (const OutputFile& out, Stream& stream) const
{
    // This is how render() tells a file that was stopped from one that failed by itself.
    stream.interrupted = true;
    return juce::Result::fail ("interrupted; " + out.getDisplayName() + " was not written");
}

// Streams one file from start to end. The commit comes after the input and the ring-out, so any
// earlier return leaves the output uncommitted.
juce::Result FileRenderer::renderThrough (Job& job, ProcessorHost& host, Stream& stream)
{
    auto& input = *job.input;
    const auto& settings = host.getSettings();
    const auto format = job.output == juce::File() ? options.outputFormat : OutputFile::formatForExtension (job.output);
    OutputFile out (job.output, format, settings.sampleRate, settings.numChannels, options.bitDepth);
    out.setMetadata (input.getMetadata());
    if (const auto opened = out.open(); opened.failed())
        return opened;

    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    // The largest multiple of the block size within framesPerChunk, but at least one block: 512
    // gives 32768, 1000 gives 32000 and 48000 gives 48000.
    const auto chunk = options.blockSize * juce::jmax (1, framesPerChunk / options.blockSize);
    juce::AudioBuffer<float> buffer (settings.numChannels, chunk);

    if (const auto rendered = renderInput (job, host, out, buffer, stream); rendered.failed())
        return rendered;
    if (options.tail)
        if (const auto rang = renderRingOut (host, out, buffer, stream); rang.failed())
            return rang;
    // Taken before the commit, so the reported speed covers reading, processing and writing but
    // not the final step.
    stream.computeSeconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;

    // The commit receives the stop flag as well. If it fails after a stop, it is reported as an
    // interruption and not as a write error.
    if (const auto committed = out.commit (stopRequested); committed.failed())
        return stopRequested.load() ? interrupted (out, stream) : committed;

    job.summary = describe (job, host, stream);
    return juce::Result::ok();
}

// Reads until the input returns 0 frames; a negative count is a read error described in
// readFailure. Both flags are polled once per chunk, so a stop takes effect after the current
// chunk at the latest.
juce::Result FileRenderer::renderInput (Job& job, ProcessorHost& host, OutputFile& out,
                                        juce::AudioBuffer<float>& buffer, Stream& stream) const
{
    auto& input = *job.input;
    const auto numChannels = host.getSettings().numChannels;
    const auto chunk = buffer.getNumSamples();
    const auto length = input.getLengthInSamples();
    for (;;)
    {
        if (stopRequested.load() || abandon.load())
            return interrupted (out, stream);

        juce::Result readFailure{ juce::Result::ok() };
        const auto numSamples = input.read (buffer, chunk, readFailure);
        if (numSamples < 0)
            return readFailure;
        if (numSamples == 0)
            return juce::Result::ok();

        // Must come before process(), which overwrites the buffer with its output, and before the
        // padding, which is not part of the input.
        stream.inputLevels.add (buffer, numSamples);

        // With a tail, the last block is completed with silence, so that the ring-out is the
        // processor's response to the input followed by silence, on the same grid of blocks.
        const auto padded = options.tail && numSamples % options.blockSize != 0
                                ? (numSamples / options.blockSize + 1) * options.blockSize
                                : numSamples;
        if (padded > buffer.getNumSamples())
            buffer.setSize (numChannels, padded, true, true, true);
        // With blocks of 512, a last read of 1000 frames is padded to (1000 / 512 + 1) * 512 =
        // 1024, so 24 frames are cleared; they may still hold output of the previous chunk.
        // Without a tail, padded equals numSamples and nothing is cleared.
        for (int c = 0; c < numChannels; ++c)
            buffer.clear (c, numSamples, padded - numSamples);

        host.process (buffer, padded);
        stream.outputLevels.add (buffer, padded);
        if (! out.write (buffer, padded))
            return writeFailure (out);

        stream.frames += numSamples;
        // The padding counts as tail: frames stays comparable with the input's length, and the
        // padding uses up part of the longest tail allowed.
        stream.tailFrames += padded - numSamples;
        // If no length is known, progress stays at 0 until the file is done.
        if (length > 0)
            job.progress = (double) stream.frames / (double) length;
    }
}

juce::Result FileRenderer::renderRingOut (ProcessorHost& host, OutputFile& out, juce::AudioBuffer<float>& buffer,
                                          Stream& stream) const
{
    // Silence in, judged over whole blocks of at least 256 samples (so that a zero crossing does not end
    // it), until a whole window stays below the threshold.
    const auto& settings = host.getSettings();
    const auto chunk = options.blockSize * juce::jmax (1, framesPerChunk / options.blockSize);
    // Rounds 256 up to whole blocks: a block size of 64 gives 256, 100 gives 300, and 512 stays at
    // 512.
    const auto window = options.blockSize * ((256 + options.blockSize - 1) / options.blockSize);
    buffer.setSize (settings.numChannels, juce::jmax (chunk, window), false, false, true);
    const auto maxTail = (juce::int64) (RenderOptions::maxTailSeconds * settings.sampleRate);
    // The limit is tested before each window, so the tail may run past it by less than one window.
    while (stream.tailFrames < maxTail)
    {
        if (stopRequested.load() || abandon.load())
            return interrupted (out, stream);
        // Needed on every pass, since process() leaves its output in the buffer and would
        // otherwise be fed with it again.
        buffer.clear();
        host.process (buffer, window);
        // The quiet window is dropped before it is measured, written or counted, so the file ends
        // with the last window that reached the threshold.
        if (buffer.getMagnitude (0, window) < (float) RenderOptions::tailThreshold)
            break;
        stream.outputLevels.add (buffer, window);
        if (! out.write (buffer, window))
            return writeFailure (out);
        stream.tailFrames += window;
    }
    return juce::Result::ok();
}

juce::String FileRenderer::describe (const Job& job, const ProcessorHost& host, const Stream& stream) const
{
    const auto& settings = host.getSettings();
    const auto& input = *job.input;
    const auto clipped = options.bitDepth < 32 && stream.outputLevels.getPeak() > 1.0f;
    // Piped input lies in a temporary file whose path would mean nothing to the user, so the
    // display name is shown in its place.
    const auto inputName =
        input.getDisplayName() == standardInputName ? standardInputName : displayPath (input.getFile());
    const auto outputName = job.output == juce::File() ? juce::String ("standard output") : displayPath (job.output);

    juce::String line;
    // The tail is shown only if there is one, but it always counts towards the speed: 2 s of input
    // plus a 0.5 s tail computed in 0.05 s gives "50.0x".
    line << inputName << " -> " << outputName << ": " << durationText (stream.frames, settings.sampleRate)
         << (stream.tailFrames > 0 ? " + " + durationText (stream.tailFrames, settings.sampleRate) + " tail"
                                   : juce::String())
         << ", " << (settings.numChannels == 1 ? "mono" : "stereo") << ", " << juce::String (settings.sampleRate, 0)
         << " Hz, " << options.bitDepth << "-bit"
         << " | " << host.describeParameters() << " | in peak " << LevelMeter::formatDb (stream.inputLevels.getPeak())
         << ", RMS " << LevelMeter::formatDb (stream.inputLevels.getRms()) << " | out peak "
         << LevelMeter::formatDb (stream.outputLevels.getPeak()) << ", RMS "
         << LevelMeter::formatDb (stream.outputLevels.getRms()) << (clipped ? " (clipped at 0 dBFS in the file)" : "")
         << " | "
         << formatSpeed ((double) (stream.frames + stream.tailFrames) / settings.sampleRate, stream.computeSeconds)
         << " real time";
    return line;
}
