/*
 * Turns the command-line arguments into a RenderOptions, or into one phrase that tells the user
 * what is wrong. parse() goes from left to right: readOption() resolves an option and its value,
 * apply() and applyNumberOrName() store it, and addInput() collects the rest. The mode is chosen
 * and checkCombination() run only after that, since the rules between options need the complete
 * set. The list of long names given so far is how repeats and conflicts are found. Type names come
 * in through the constructor and serve parsing, error messages and the usage text alike.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Whole-text number parsing: juce::String::getDoubleValue() accepts "3abc" as 3.
std::optional<double> parseNumber (const juce::String& text)
{
    // Kept in a local because end points into its characters.
    const auto trimmed = text.trim().toStdString();
    if (trimmed.empty())
        return std::nullopt;

    char* end = nullptr;
    const auto value = std::strtod (trimmed.c_str(), &end);
    // strtod() also accepts "inf" and "nan" and turns an overflow into infinity; the finite check
    // refuses them all.
    if (end != trimmed.c_str() + trimmed.size() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::optional<int> parseInteger (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Nine digits always fit an int, ten may not. Signs and decimal points are refused too, so
    // "+4" and "4.0" are not integers here.
    if (trimmed.isEmpty() || trimmed.length() > 9 || ! trimmed.containsOnly ("0123456789"))
        return std::nullopt;

    return trimmed.getIntValue();
}

// Makes spellings comparable: "Soft Clip", "soft-clip" and "SOFT_CLIP" all become "softclip".
juce::String simplifiedName (const juce::String& name) { return name.toLowerCase().removeCharacters (" -_"); }

juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

// A value that is a number, perhaps negative or in decibels, is never taken for an option.
bool looksLikeOption (const juce::String& argument)
{
    // A lone "-" stands for standard input or output, so it counts as a value.
    if (! argument.startsWith ("-") || argument == "-")
        return false;
    const auto lower = argument.toLowerCase();
    // "-3dB" is tested as "-3" and so counts as a value. After --amount it then gets the
    // out-of-range message instead of a complaint that the value is missing.
    return ! parseNumber (lower.endsWith ("db") ? lower.dropLastCharacters (2) : lower);
}

juce::Result notANumber (const juce::String& what, const juce::String& value, const juce::String& range)
{
    return juce::Result::fail (what + " " + quoted (value) + " is not a number: give " + range);
}

juce::Result outOfRange (const juce::String& what, const juce::String& value, const juce::String& range)
{
    return juce::Result::fail (what + " " + quoted (value) + " is out of range: give " + range);
}

// readOption() replaces a short name by its long one, so the code after it deals with long names
// only.
const std::pair<const char*, const char*> shortNames[] = {
    { "-o", "--output" }, { "-d", "--output-dir" }, { "-f", "--format" }, { "-b", "--bits" },
    { "-a", "--amount" }, { "-t", "--type" },       { "-j", "--jobs" },   { "-h", "--help" },
};

// A name listed here or in flags is accepted by readOption(), so it also needs a branch in apply()
// or applyNumberOrName().
const char* const optionsWithValues[] = { "--output", "--format",     "--bits",    "--amount",    "--type",
                                          "--jobs",   "--output-dir", "--seconds", "--block-size" };

const char* const flags[] = { "--help",     "--demo",         "--bypass",
                              "--tail",     "--no-overwrite", "--replace-read-only",
                              "--progress", "--no-progress" };

juce::File fileFromArgument (const juce::String& argument)
{
    // A relative path is resolved against the working directory; an absolute one is taken as it
    // stands.
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}
}   // namespace

CommandLine::CommandLine (juce::StringArray names) : typeNames (std::move (names)) {}

std::optional<float> CommandLine::parseAmount (const juce::String& text)
{
    auto lower = text.trim().toLowerCase();
    // The suffix chooses the scale: "+6dB" is read as 6 and gives 0.5, while a plain "6" is
    // refused below because it exceeds 1.
    if (lower.endsWith ("db"))
    {
        const auto decibels = parseNumber (lower.dropLastCharacters (2));
        if (! decibels || *decibels < 0.0 || *decibels > 12.0)
            return std::nullopt;

        // The drive is 10^(12 a / 20): a drive of d dB is the Amount d / 12.
        return (float) (*decibels / 12.0);
    }

    const auto value = parseNumber (lower);
    if (! value || *value < 0.0 || *value > 1.0)
        return std::nullopt;

    return (float) *value;
}

std::optional<int> CommandLine::parseType (const juce::String& text) const
{
    // Text that parseInteger() accepts is settled as a number: one outside 1..N fails here and is
    // not tried as a name.
    if (const auto number = parseInteger (text))
    {
        if (*number >= 1 && *number <= typeNames.size())
            return *number;

        return std::nullopt;
    }

    const auto wanted = simplifiedName (text);
    // Text made of separators alone, such as "--", simplifies to nothing and must match no name.
    // The result counts from 1, like the numbers a user types.
    for (int i = 0; i < typeNames.size(); ++i)
        if (wanted.isNotEmpty() && simplifiedName (typeNames[i]) == wanted)
            return i + 1;

    return std::nullopt;
}

juce::Result CommandLine::parse (const juce::StringArray& arguments, RenderOptions& options) const
{
    // Starts from the defaults, so nothing stays behind from an earlier use of the same object.
    options = {};
    juce::StringArray given;   // long names of the options seen, for the combination checks
    bool optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto argument = arguments[i];

        // After "--" an argument that starts with a dash is an input file; a lone "-" still means
        // standard input, because addInput() checks for it.
        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            if (const auto added = addInput (argument, options); added.failed())
                return added;
            continue;
        }

        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        juce::String name, value;
        // Moves i forward when the value is an argument of its own, so the loop does not meet it
        // again.
        if (const auto read = readOption (arguments, i, name, value); read.failed())
            return read;

        // name is already the long form, so "-o a.wav --output b.wav" is caught as a repeat.
        if (given.contains (name))
            return juce::Result::fail ("option " + name + " is given twice");
        // Added before apply(), whose check of the two progress options expects the current name
        // in the list.
        given.add (name);

        if (const auto applied = apply (name, value, options, given); applied.failed())
            return applied;
    }

    // Help skips the combination checks, but a mistake in a single option, before or after --help,
    // has already returned an error.
    if (options.mode == RenderOptions::Mode::help)
        return juce::Result::ok();

    // Without inputs the demo runs even if --demo is not given. With both --demo and inputs the
    // mode is demo as well, and checkCombination() refuses it.
    options.mode =
        given.contains ("--demo") || options.inputs.isEmpty() ? RenderOptions::Mode::demo : RenderOptions::Mode::render;
    return checkCombination (options, given);
}

juce::Result CommandLine::addInput (const juce::String& argument, RenderOptions& options)
{
    if (argument != "-")
    {
        options.inputs.add (fileFromArgument (argument));
        return juce::Result::ok();
    }

    // An empty File stands for standard input in the list of inputs; checkCombination() looks for
    // the same value.
    if (options.inputs.contains (juce::File()))
        return juce::Result::fail ("standard input (-) can be read only once");
    options.inputs.add (juce::File());
    return juce::Result::ok();
}

// Expects i at the option and leaves it at the last argument used. value stays untouched for a
// flag and on return name holds the long form, unless the option is unknown.
juce::Result CommandLine::readOption (const juce::StringArray& arguments, int& i, juce::String& name,
                                      juce::String& value)
{
    const auto argument = arguments[i];
    name = argument;
    std::optional<juce::String> inlineValue;
    // Only long options can carry a value after "=", and the first "=" splits: "--output=a=b.wav"
    // gives "a=b.wav", while "-a=0.5" stays whole and is unknown.
    if (argument.startsWith ("--") && argument.containsChar ('='))
    {
        name = argument.upToFirstOccurrenceOf ("=", false, false);
        inlineValue = argument.fromFirstOccurrenceOf ("=", false, false);
    }

    for (const auto& [shortName, longName] : shortNames)
        if (name == shortName)
            name = longName;

    const auto takesValue =
        std::find_if (std::begin (optionsWithValues), std::end (optionsWithValues),
                      [&name] (const char* option) { return name == option; }) != std::end (optionsWithValues);
    const auto isFlag = std::find_if (std::begin (flags), std::end (flags),
                                      [&name] (const char* flag) { return name == flag; }) != std::end (flags);
    if (! takesValue && ! isFlag)
        return juce::Result::fail ("unknown option " + quoted (argument));

    // A flag refuses even an empty value: "--tail=" holds an inline value of no characters and
    // fails.
    if (! takesValue)
        return inlineValue ? juce::Result::fail ("option " + name + " takes no value") : juce::Result::ok();

    // An inline value is not tested for looking like an option, so "--output=-x.wav" works where
    // "--output -x.wav" would find no value.
    if (inlineValue)
        value = *inlineValue;
    else if (i + 1 < arguments.size() && ! looksLikeOption (arguments[i + 1]))
        value = arguments[++i];

    // Also catches a value that was never found, since value is then still empty.
    if (value.trim().isEmpty())
        return juce::Result::fail ("option " + name + " needs a value");
    return juce::Result::ok();
}

juce::Result CommandLine::apply (const juce::String& name, const juce::String& value, RenderOptions& options,
                                 const juce::StringArray& given) const
{
    if (name == "--help")
        options.mode = RenderOptions::Mode::help;
    else if (name == "--demo")
        ;   // decided once the inputs are known
    else if (name == "--bypass")
        options.bypass = true;
    else if (name == "--tail")
        options.tail = true;
    else if (name == "--no-overwrite")
        options.noOverwrite = true;
    else if (name == "--replace-read-only")
        options.replaceReadOnly = true;
    else if (name == "--progress" || name == "--no-progress")
    {
        // given already holds the current name, so the second of the two options fails in either
        // order.
        if (given.contains ("--progress") && given.contains ("--no-progress"))
            return juce::Result::fail ("give either --progress or --no-progress");
        options.progress = name == "--progress" ? RenderOptions::Progress::always : RenderOptions::Progress::never;
    }
    else if (name == "--output")
    {
        // With "-" outputFile stays unset, and the flag alone tells checkCombination() where the
        // output goes.
        options.outputToStandardOutput = value == "-";
        if (! options.outputToStandardOutput)
            options.outputFile = fileFromArgument (value);
    }
    else if (name == "--output-dir")
        options.outputFolder = fileFromArgument (value);
    else
        return applyNumberOrName (name, value, options);

    return juce::Result::ok();
}

juce::Result CommandLine::applyNumberOrName (const juce::String& name, const juce::String& value,
                                             RenderOptions& options) const
{
    if (name == "--format")
    {
        const auto format = value.trim().toLowerCase();
        if (format != "wav" && format != "flac")
            return juce::Result::fail ("output format " + quoted (value) + " is not supported: give wav or flac");
        // Stored trimmed and in lower case, because later checks compare it with "flac" exactly.
        options.outputFormat = format;
    }
    else if (name == "--bits")
    {
        const auto bits = parseInteger (value);
        if (! bits)
            return notANumber ("bit depth", value, "16, 24 or 32");
        if (*bits != 16 && *bits != 24 && *bits != 32)
            return juce::Result::fail ("bit depth " + quoted (value) + " is not supported: give 16, 24 or 32");
        options.bitDepth = *bits;
    }
    else if (name == "--amount")
    {
        const auto lower = value.trim().toLowerCase();
        // parseAmount() returns nothing both for unreadable text and for a value outside its
        // range; testing for a number first lets each get its own message.
        if (! parseNumber (lower.endsWith ("db") ? lower.dropLastCharacters (2) : lower))
            return notANumber ("Amount", value, "0..1 or 0dB..+12dB");
        options.amount = parseAmount (value);
        if (! options.amount)
            return outOfRange ("Amount", value, "0..1 or 0dB..+12dB");
    }
    else if (name == "--type")
    {
        const auto type = parseType (value);
        if (! type)
            return juce::Result::fail ("unknown Type " + quoted (value) + ": give 1.." +
                                       juce::String (typeNames.size()) + " or one of " +
                                       typeNames.joinIntoString (", "));
        // Counted from 1, as parseType() returns it.
        options.type = *type;
    }
    else if (name == "--block-size" || name == "--jobs")
    {
        const auto isBlockSize = name == "--block-size";
        const auto what = isBlockSize ? juce::String ("block size") : juce::String ("number of jobs");
        const auto limit = isBlockSize ? RenderOptions::maxBlockSize : RenderOptions::maxJobs;
        const auto range = "1.." + juce::String (limit);
        // parseNumber() is tried first so that "0.5" or "99999999999" is reported as out of range;
        // parseInteger() alone would refuse them just like plain text.
        if (! parseNumber (value))
            return notANumber (what, value, range);
        const auto number = parseInteger (value);
        if (! number || *number < 1 || *number > limit)
            return outOfRange (what, value, range);
        (isBlockSize ? options.blockSize : options.jobs) = *number;
    }
    else if (name == "--seconds")
    {
        const auto range = juce::String (RenderOptions::minDemoSeconds) + ".." +
                           juce::String (RenderOptions::maxDemoSeconds) + " seconds";
        // Fractions such as 2.5 are accepted here, unlike for the block size and the jobs.
        const auto seconds = parseNumber (value);
        if (! seconds)
            return notANumber ("demo length", value, range);
        if (*seconds < RenderOptions::minDemoSeconds || *seconds > RenderOptions::maxDemoSeconds)
            return outOfRange ("demo length", value, range);
        options.demoSeconds = *seconds;
    }
    else
    {
        jassertfalse;   // every option in the tables is handled above
    }
    return juce::Result::ok();
}

juce::Result CommandLine::checkCombination (const RenderOptions& options, const juce::StringArray& given) const
{
    if (options.mode == RenderOptions::Mode::demo)
    {
        if (given.contains ("--demo") && ! options.inputs.isEmpty())
            return juce::Result::fail ("--demo takes no input files");

        // Also reached when the user only forgot the input files, as in "--tail" alone, so the
        // message asks for them. The options missing from this list have a meaning in the demo
        // too: amount, bits, block size, output folder, progress and seconds.
        for (auto* renderOnly : { "--output", "--format", "--type", "--bypass", "--tail", "--no-overwrite",
                                  "--replace-read-only", "--jobs" })
            if (given.contains (renderOnly))
                return juce::Result::fail (juce::String (renderOnly) +
                                           " applies to rendering files only; give the input files too");

        return juce::Result::ok();
    }

    // From here on the mode is render, so there is at least one input.
    if (given.contains ("--seconds"))
        return juce::Result::fail ("--seconds applies to the demo only");

    if (options.inputs.contains (juce::File()))
    {
        if (options.inputs.size() > 1)
            return juce::Result::fail ("standard input (-) is rendered on its own: give it as the only input");
        // Standard input has no file name from which an output name could be made.
        if (! given.contains ("--output"))
            return juce::Result::fail ("standard input needs --output: a file, or - for standard output");
    }

    if (given.contains ("--output"))
    {
        if (options.inputs.size() > 1)
            return juce::Result::fail ("--output takes one input file; use --output-dir for several");
        // Standard output has no extension to go by, so --format is allowed here and decides the
        // format; a named file takes it from its extension and refuses --format below.
        if (options.outputToStandardOutput)
            return given.contains ("--output-dir")
                       ? juce::Result::fail ("--output - writes to standard output; leave out --output-dir")
                       : checkFlacDepth (options.outputFormat == "flac", options.bitDepth);
        if (given.contains ("--output-dir") || given.contains ("--format"))
            return juce::Result::fail ("--output names the file and its format; leave out --output-dir and --format");

        // The extension includes the dot and is compared in lower case, so "OUT.FLAC" passes.
        const auto extension = options.outputFile.getFileExtension().toLowerCase();
        if (extension != ".wav" && extension != ".flac")
            return juce::Result::fail ("output format of " + quoted (options.outputFile.getFileName()) +
                                       " is not supported: name a .wav or .flac file");
    }

    // The format that counts is the one actually written: the extension of a named output,
    // otherwise --format or its default.
    return checkFlacDepth (given.contains ("--output") ? options.outputFile.hasFileExtension ("flac")
                                                       : options.outputFormat == "flac",
                           options.bitDepth);
}

juce::Result CommandLine::checkFlacDepth (bool isFlac, int bitDepth)
{
    if (isFlac && bitDepth == 32)
        return juce::Result::fail ("FLAC holds 16 or 24 bits; use WAV for 32-bit float");
    return juce::Result::ok();
}

// Limits and Type names are inserted from the values the parser uses and follow them by
// themselves. Most defaults, such as 512 samples or 24 bits, are plain text and have to be changed
// here by hand along with RenderOptions.
juce::String CommandLine::getUsage() const
{
    juce::String usage;
    usage << "Usage:\n"
          << "  tarvo-render                        the demo: synthesises a signal, renders it through every\n"
          << "                                      Type, writes WAV files and plots to ./tarvo-demo and\n"
          << "                                      prints a table per Type\n"
          << "  tarvo-render [options] INPUT...     renders WAV, AIFF or FLAC files (mono or stereo); an INPUT\n"
          << "                                      of - reads standard input (e.g. sox ... -t wav - |)\n"
          << "\n"
          << "Rendering:\n"
          << "  -a, --amount VALUE      Amount 0..1, or the drive in decibels, e.g. +6dB (0..+12dB); default 0\n"
          << "  -t, --type NAME|N       " << typeNames.joinIntoString (", ") << " or 1.." << typeNames.size()
          << "; default " << typeNames[0] << "\n"
          << "      --bypass            render with Bypass on\n"
          << "      --tail              append the ring-out until it falls below -120 dBFS (at most "
          << RenderOptions::maxTailSeconds << " s);\n"
          << "                          without it each output keeps its input's length\n"
          << "      --block-size N      samples per processing call, 1.." << RenderOptions::maxBlockSize
          << "; default 512\n"
          << "  -o, --output FILE       output file (.wav or .flac) for a single input; - for standard output\n"
          << "  -d, --output-dir DIR    folder for the outputs; default: next to each input, as NAME-tarvo.wav\n"
          << "  -f, --format wav|flac   output format when --output names no file; default wav\n"
          << "  -b, --bits 16|24|32     output bit depth (32 is float, WAV only); default 24\n"
          << "  -j, --jobs N            files rendered at once, 1.." << RenderOptions::maxJobs
          << "; default: one per core\n"
          << "      --no-overwrite      stop before rendering if an output exists (by default existing\n"
          << "                          outputs are replaced, keeping their permissions)\n"
          << "      --replace-read-only also replace outputs nobody may write (refused by default)\n"
          << "      --progress          always show the progress bar on stderr\n"
          << "      --no-progress       never show it (default: on a terminal, for long files)\n"
          << "\n"
          << "Exit codes: 0 done, 1 a file could not be rendered, 2 a command-line mistake, 128 + N ended by\n"
          << "signal N (e.g. 130 for Ctrl-C); no partial output is left behind.\n"
          << "\n"
          << "Demo:\n"
          << "      --demo              run the demo (the default without input files)\n"
          << "  -d, --output-dir DIR    folder for its files; default ./tarvo-demo\n"
          << "      --seconds S         length of the demo signal, " << RenderOptions::minDemoSeconds << ".."
          << RenderOptions::maxDemoSeconds << "; default 6\n"
          << "  -a, --amount VALUE      Amount for the eight renders; default +6dB (0.5)\n"
          << "  -b, --bits, --block-size, --progress, --no-progress as above\n"
          << "\n"
          << "  -h, --help              this text\n";
    return usage;
}
