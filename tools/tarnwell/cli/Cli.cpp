/*
 * Parses tarnwell's command line and runs one command. runTarnwell matches the first word against
 * the command table in the help texts and calls the function that functionOf gives for it. Each
 * command walks its remaining words with Arguments and stops at the first bad word with a usage
 * exit code through UsageError. Settings, presets and output paths are checked before any
 * measuring or rendering, and later failures go through failure with exitFailure. render, plot and
 * state share the --preset, --set and --state handling, and a preset is merged ahead of the --set
 * values only once all words have been read. Output goes to out, messages to err, and every
 * command returns its exit code.
 */
#include "cli/Cli.h"

#include "analysis/AliasMeasure.h"
#include "analysis/Demo.h"
#include "analysis/Guide.h"
#include "analysis/Plot.h"
#include "cli/HelpTexts.h"
#include "cli/ManPage.h"
#include "render/BatchRunner.h"
#include "render/Oversampler.h"
#include "render/Render.h"
#include "render/StandardStreams.h"

#include <map>
#include <optional>
#include <ostream>

namespace tarnwell::cli
{
namespace
{
// Command-line words of one command: options with values ("--opt V" or "--opt=V"), flags and
// positional arguments.
class Arguments
{
public:
    // first is the index of the first word to read; the commands pass 1 to skip their own name.
    // args is held by reference, so the array must outlive this object.
    Arguments (const juce::StringArray& words, int first) : args (words), index (first) {}

    // Each call moves to the next word and clears the inline value left by the one before.
    bool next()
    {
        if (index >= args.size())
            return false;

        current = args[index++];
        value.clear();
        inlineValue = false;

        // "--" itself is consumed, never returned, and every later word is positional, even "-x"
        // or "--set". The recursive call reads the word after it, so a trailing "--" makes next
        // return false. A second "--" counts as a positional word.
        if (! positionalOnly && current == "--")
        {
            positionalOnly = true;
            return next();
        }

        // The split is at the first '=', so "--set=gain=3" gives the word "--set" and the value
        // "gain=3". Single-dash words keep any '=' as part of the word.
        if (! positionalOnly && current.startsWith ("--") && current.containsChar ('='))
        {
            value = current.fromFirstOccurrenceOf ("=", false, false);
            current = current.upToFirstOccurrenceOf ("=", false, false);
            inlineValue = true;
        }

        return true;
    }

    // A lone "-" is not an option, so it passes through as a positional word naming a standard
    // stream.
    bool isOption() const { return ! positionalOnly && current.startsWith ("-") && current.length() > 1; }
    const juce::String& word() const { return current; }

    // Without an inline value this takes the next word whatever it looks like, so "--state
    // --overwrite" reads "--overwrite" as the file name. It fails only at the end of the words.
    bool takeValue (juce::String& result)
    {
        if (inlineValue)
        {
            result = value;
            return true;
        }

        if (index >= args.size())
            return false;

        result = args[index++];
        return true;
    }

    // Flags use this to refuse a value, so "--quiet=yes" becomes an unknown option.
    bool hasInlineValue() const { return inlineValue; }

private:
    const juce::StringArray& args;
    int index;
    juce::String current, value;
    bool inlineValue = false;
    bool positionalOnly = false;
};

struct UsageError
{
    juce::String command;
    std::ostream& err;

    // Returning exitUsage lets callers write return usage (...) in one step.
    int operator() (const juce::String& problem) const
    {
        err << "tarnwell " << command << ": " << problem << " (see: tarnwell " << command << " --help)" << std::endl;
        return exitUsage;
    }
};

int failure (std::ostream& err, const juce::String& message)
{
    err << "tarnwell: " << message << std::endl;
    return exitFailure;
}

// A preset gives every parameter a value, so a state loaded with it would count for nothing; the
// --set options go on top of the preset.
juce::String combinePreset (const FactoryPreset* preset, const juce::File& stateFile, Settings& settings)
{
    // Without a preset the settings are left as given.
    if (preset == nullptr)
        return {};

    // A default-constructed File is the empty path, and it stands for "no --state given".
    if (stateFile != juce::File())
        return "--preset and --state both set every parameter; give one of them";

    // The preset's settings come first in the list, and the --set ones after them.
    auto combined = presetSettings (*preset);
    combined.insert (combined.end(), settings.begin(), settings.end());
    settings = std::move (combined);
    return {};
}

juce::File resolvePath (const juce::String& path)
{
    // getChildFile resolves relative paths against the working directory and keeps absolute paths
    // as they are.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

bool parseWholeNumber (const juce::String& text, int low, int high, int& result)
{
    // Digits only and at most nine of them, so getIntValue cannot overflow an int. Signs, spaces,
    // decimals and empty text are refused: "+4" and "4.0" fail, while "007" reads as 7.
    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        return false;

    result = text.getIntValue();
    return result >= low && result <= high;
}

// Reads the value of --oversample; the problem is empty when it is a factor the renderer takes.
juce::String takeOversampling (Arguments& arguments, int& factor)
{
    juce::String value;

    // If takeValue finds no word, value stays empty and the message shows "". The 1 to 16 range is
    // checked first, so "3" passes it and is then refused by isOversamplingFactor.
    if (arguments.takeValue (value) && parseWholeNumber (value, 1, 16, factor) && isOversamplingFactor (factor))
        return {};

    return "bad oversampling factor \"" + value + "\" (1, 2, 4, 8 or 16)";
}

// Handles the options shared by render, plot and state; returns false when the word is not one of
// them.
bool takeSettingOption (Arguments& arguments, Settings& settings, juce::File& stateFile, const FactoryPreset*& preset,
                        juce::String& problem)
{
    juce::String value;

    // Each matched option returns true even when it sets a problem, so the caller knows the word
    // was consumed and checks problem next.
    if (arguments.word() == "--preset")
    {
        // An empty value, as in "--preset=", is refused before any lookup.
        if (! arguments.takeValue (value) || value.isEmpty())
            problem = "--preset needs a preset's ID or name";
        else if (const auto result = findPreset (value, preset); result.failed())
            problem = result.getErrorMessage();

        return true;
    }

    if (arguments.word() == "--set")
    {
        Setting setting;

        // An empty --set value is still passed on, and parseSettingArgument decides whether it is
        // acceptable.
        if (! arguments.takeValue (value))
            problem = "--set needs ID=VALUE";
        else if (const auto result = parseSettingArgument (value, setting); result.failed())
            problem = result.getErrorMessage();
        else
            settings.push_back (setting);

        return true;
    }

    if (arguments.word() == "--state")
    {
        if (! arguments.takeValue (value) || value.isEmpty())
            problem = "--state needs a file";
        else
            stateFile = resolvePath (value);

        return true;
    }

    return false;
}

// `render INPUT OUTPUT`, where "-" is standard input or output.
int renderOne (const juce::String& inputText, const juce::String& outputText, RenderJob job, std::istream& in,
               std::ostream& out, std::ostream& err, bool errIsTerminal, const UsageError& usage)
{
    // The spooled copy exists only for standard input. It lives until render returns, because its
    // file becomes job.input.
    std::optional<SpooledInput> spooled;

    if (isStandardStream (inputText))
    {
        // Settings are checked before the input is read, which may take as long as its writer runs.
        if (const auto result = checkSettings (job.settings); result.failed())
            return usage (result.getErrorMessage());

        spooled.emplace();

        // If reading stopped on an interrupt request, the comma expression prints "interrupted"
        // and yields exitInterrupted instead of the read error.
        if (const auto result = spooled->readFrom (in); result.failed())
            return interruptRequested() ? (err << "tarnwell: interrupted" << std::endl, exitInterrupted)
                                        : failure (err, result.getErrorMessage());

        job.input = spooled->getFile();
        job.inputName = "standard input";
    }
    else
    {
        job.input = resolvePath (inputText);
    }

    // A file output keeps the summary on out.
    if (! isStandardStream (outputText))
    {
        job.output = resolvePath (outputText);
        return render (job, out, err);
    }

    // Standard output carries the audio and nothing else: the summary goes with the progress bar to
    // a terminal, or nowhere.
    std::ostream nowhere (nullptr);
    // A stream built on a null buffer has badbit set and discards everything written to it, so the
    // summary disappears when err is not a terminal.
    job.standardOutput = &out;
    return render (job, errIsTerminal ? err : nowhere, err);
}

// `render IN... -o OUTDIR`: every input into the folder, created if needed, with one setting.
int renderMany (const juce::StringArray& inputTexts, const juce::String& folderText, const juce::String& format,
                int jobs, const RenderJob& common, std::ostream& out, std::ostream& err, const UsageError& usage)
{
    if (inputTexts.isEmpty())
        return usage ("needs at least one INPUT with -o OUTDIR");

    // contains matches whole words, so only a bare "-" is refused, not a path that merely contains
    // one.
    if (inputTexts.contains ("-"))
        return usage ("standard input (-) has no file name to render into OUTDIR; render it alone: render - OUTPUT");

    // What every file would fail on is said once, before anything is rendered.
    if (const auto result = checkSettings (common.settings); result.failed())
        return usage (result.getErrorMessage());

    // The state is loaded once into a throwaway processor, so an unreadable state file is reported
    // before any input is rendered.
    if (common.stateFile != juce::File())
    {
        OrvaneAudioProcessor processor;

        if (const auto result = applyStateFile (processor, common.stateFile); result.failed())
            return failure (err, result.getErrorMessage());
    }

    juce::Array<juce::File> inputs;

    for (const auto& text : inputTexts)
        inputs.add (resolvePath (text));

    const auto folder = resolvePath (folderText);
    std::vector<BatchItem> plan;

    // planBatch pairs each input with an output in the folder, and its refusals count as usage
    // errors.
    if (const auto result = planBatch (inputs, folder, format, plan); result.failed())
        return usage (result.getErrorMessage());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Each planned output name is checked for a writable format at the chosen bit depth. Only the
    // result matters here, and chosen is thrown away.
    for (const auto& item : plan)
    {
        OutputFormat chosen;

        if (const auto result = chooseOutputFormat (formats, item.output.getFileName(), common.bitDepth, chosen);
            result.failed())
            return usage (result.getErrorMessage() + " (" + item.output.getFileName() + ")");
    }

    // These checks follow planning, so a bad plan is reported before the folder is made.
    // createDirectory succeeds when the folder already exists.
    if (folder.existsAsFile())
        return failure (err, "the output folder is a file: " + folder.getFullPathName());

    if (const auto result = folder.createDirectory(); result.failed())
        return failure (err, "cannot create the output folder " + folder.getFullPathName() + ": "
                                 + result.getErrorMessage());

    return runBatch (plan, common, jobs, common.showProgress, out, err);
}

int renderCommand (const juce::StringArray& args, std::istream& in, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    const UsageError usage { "render", err };
    RenderJob job;
    const FactoryPreset* preset = nullptr;
    juce::StringArray positional;
    juce::String outputFolder, format;
    std::optional<int> jobs;
    bool quiet = false;
    // Start at 1 to skip the word "render".
    Arguments arguments (args, 1);
    juce::String value, problem;

    while (arguments.next())
    {
        const auto& word = arguments.word();

        // Positional words are collected in order, so options and arguments can be mixed freely.
        if (! arguments.isOption())
            positional.add (word);
        else if (word == "--help" || word == "-h")
            return (out << renderHelp, exitSuccess);
        else if (takeSettingOption (arguments, job.settings, job.stateFile, preset, problem))
        {
            if (problem.isNotEmpty())
                return usage (problem);
        }
        else if (word == "--block-size")
        {
            // The block size must be a whole number from 1 to 65536, as parsed by
            // parseWholeNumber.
            if (! arguments.takeValue (value) || ! parseWholeNumber (value, 1, 65536, job.blockSize))
                return usage ("bad block size \"" + value + "\" (a whole number from 1 to 65536)");
        }
        else if (word == "--oversample")
        {
            if (problem = takeOversampling (arguments, job.oversampling); problem.isNotEmpty())
                return usage (problem);
        }
        else if (word == "--bit-depth")
        {
            // Only the exact texts "16" and "24" are accepted, so "024" is refused.
            if (! arguments.takeValue (value) || (value != "16" && value != "24"))
                return usage ("bad bit depth \"" + value + "\" (16 or 24)");

            job.bitDepth = value.getIntValue();
        }
        else if (word == "--output-dir" || word == "-o")
        {
            if (! arguments.takeValue (outputFolder) || outputFolder.isEmpty())
                return usage (word + " needs a folder");
        }
        else if (word == "--jobs" || word == "-j")
        {
            int count = 0;

            if (! arguments.takeValue (value) || ! parseWholeNumber (value, 1, 256, count))
                return usage ("bad number of jobs \"" + value + "\" (a whole number from 1 to 256)");

            jobs = count;
        }
        else if (word == "--format")
        {
            if (! arguments.takeValue (format) || ! batchFormatNames().contains (format))
                return usage ("bad format \"" + format + "\" (" + batchFormatNames().joinIntoString (", ") + ")");
        }
        else if ((word == "--overwrite" || word == "--quiet") && ! arguments.hasInlineValue())
            (word == "--overwrite" ? job.overwrite : quiet) = true;
        else
            return usage ("unknown option " + word);
    }

    // The merge waits until every word is read, so --preset, --state and --set may come in any
    // order.
    if (const auto presetProblem = combinePreset (preset, job.stateFile, job.settings); presetProblem.isNotEmpty())
        return usage (presetProblem);

    // Progress is shown only when err is a terminal and --quiet was not given.
    job.showProgress = errIsTerminal && ! quiet;

    // -o switches to batch mode. Without -j, the job count comes from defaultJobCount().
    if (outputFolder.isNotEmpty())
        return renderMany (positional, outputFolder, format, jobs.value_or (defaultJobCount()), job, out, err, usage);

    // --format and -j are batch-only. When both are given, the message names --format.
    if (format.isNotEmpty() || jobs.has_value())
        return usage (juce::String (format.isNotEmpty() ? "--format" : "-j")
                      + " is for many inputs with -o OUTDIR; OUTPUT's extension names its format");

    // Exactly two positional words are needed: "render a.wav" asks for OUTPUT, and "render a b c"
    // names "c" as the word too many.
    if (positional.size() != 2)
        return usage (positional.size() < 2 ? "needs INPUT and OUTPUT (or INPUT... -o OUTDIR)"
                                            : "too many arguments: " + positional[2] + " (many inputs need -o OUTDIR)");

    return renderOne (positional[0], positional[1], job, in, out, err, errIsTerminal, usage);
}

juce::var jsonNumber (float value)
{
    // Through the parameter's own float text, so 0.01f prints as 0.01 rather than 0.0099999998.
    return juce::String (value).getDoubleValue();
}

// The factory presets with the settings that "render --set" would take for each.
int listPresets (bool json, std::ostream& out)
{
    juce::Array<juce::var> list;
    juce::StringArray rows;

    // Presets are listed in the order of factoryPresets.
    for (const auto& preset : factoryPresets)
    {
        const auto settings = presetSettings (preset);

        if (json)
        {
            auto values = std::make_unique<juce::DynamicObject>();

            for (const auto& setting : settings)
                values->setProperty (setting.id, setting.text);

            auto entry = std::make_unique<juce::DynamicObject>();
            entry->setProperty ("id", preset.id);
            entry->setProperty ("name", preset.name);
            entry->setProperty ("description", preset.description);
            entry->setProperty ("settings", juce::var (values.release()));
            list.add (juce::var (entry.release()));
        }
        else
        {
            juce::StringArray words;

            for (const auto& setting : settings)
                words.add (setting.id + "=" + (setting.text.containsChar (' ') ? setting.text.quoted() : setting.text));

            // ID and name take 16 columns each. The settings go on a second line, indented 32
            // spaces so they sit under the description.
            rows.add (juce::String (preset.id).paddedRight (' ', 16) + juce::String (preset.name).paddedRight (' ', 16)
                      + preset.description + "\n" + juce::String().paddedRight (' ', 32) + words.joinIntoString (" "));
        }
    }

    if (json)
        out << juce::JSON::toString (juce::var (list)) << std::endl;
    else
        out << "ID              Name            Description, then the settings\n" << rows.joinIntoString ("\n") << std::endl;

    return exitSuccess;
}

int paramsCommand (const juce::StringArray& args, std::istream& /* in */, std::ostream& out, std::ostream& err, bool /* errIsTerminal */)
{
    const UsageError usage { "params", err };
    bool json = false, presets = false;
    Arguments arguments (args, 1);

    while (arguments.next())
    {
        if (arguments.word() == "--help" || arguments.word() == "-h")
            return (out << paramsHelp, exitSuccess);

        // params takes only flags. Any positional word or flag with a value is a usage error.
        if ((arguments.word() == "--json" || arguments.word() == "--presets") && ! arguments.hasInlineValue())
            (arguments.word() == "--json" ? json : presets) = true;
        else
            return usage (arguments.isOption() ? "unknown option " + arguments.word()
                                               : "unexpected argument " + arguments.word());
    }

    if (presets)
        return listPresets (json, out);

    OrvaneAudioProcessor processor;
    juce::Array<juce::var> list;
    juce::StringArray rows;

    for (const auto& id : parameterIDs())
    {
        // Each ID that parameterIDs gives is looked up in a fresh processor's parameter tree, so
        // the defaults shown are the processor's own.
        const auto& parameter = *processor.apvts.getParameter (id);
        const auto& range = parameter.getNormalisableRange();
        // The default is stored normalised to 0..1. convertFrom0to1 maps it into the real range,
        // and getText gives the text the parameter shows for it.
        const auto defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
        const auto defaultText = parameter.getText (parameter.getDefaultValue(), 0);

        if (json)
        {
            auto entry = std::make_unique<juce::DynamicObject>();
            entry->setProperty ("id", id);
            entry->setProperty ("name", parameter.getName (64));
            entry->setProperty ("min", jsonNumber (range.start));
            entry->setProperty ("max", jsonNumber (range.end));
            entry->setProperty ("step", jsonNumber (range.interval));
            entry->setProperty ("skew", jsonNumber (range.skew));
            entry->setProperty ("default", jsonNumber (defaultValue));
            entry->setProperty ("defaultText", defaultText);
            entry->setProperty ("accepts", describeAcceptedTexts (parameter));
            list.add (juce::var (entry.release()));
        }
        else
        {
            rows.add (id.paddedRight (' ', 14) + parameter.getName (64).paddedRight (' ', 15)
                      + (juce::String (range.start) + " .. " + juce::String (range.end)).paddedRight (' ', 15)
                      + juce::String (range.interval).paddedRight (' ', 7) + juce::String (defaultValue).paddedRight (' ', 9)
                      + defaultText);
        }
    }

    if (json)
        out << juce::JSON::toString (juce::var (list)) << std::endl;
    else
        out << "ID            Name           Range          Step   Default  Default text\n"
            << rows.joinIntoString ("\n") << std::endl;

    return exitSuccess;
}

// Why a file cannot be written as OUTPUT, or an empty text when it can.
juce::String problemWithOutput (const juce::File& output, bool overwrite)
{
    // An existing folder is refused even with --overwrite. A missing parent folder is checked
    // last, after the two checks on the output itself.
    if (output.isDirectory())
        return "output is a folder: " + output.getFullPathName();

    if (output.exists() && ! overwrite)
        return "output exists (add --overwrite to replace it): " + output.getFullPathName();

    if (! output.getParentDirectory().isDirectory())
        return "output folder does not exist: " + output.getParentDirectory().getFullPathName();

    return {};
}

// The words of a command that takes settings, a state file, --overwrite and one OUTPUT.
struct SettingsCommand
{
    Settings settings;
    juce::File stateFile;
    bool overwrite = false;
    juce::String output;
};

// Reads a command's words; gives the exit code when the command ends here (help, usage error).
std::optional<int> readSettingsCommand (const juce::StringArray& args, const char* help, const UsageError& usage,
                                        const char* outputName, std::ostream& out, SettingsCommand& command,
                                        int* oversampling = nullptr)
{
    const FactoryPreset* preset = nullptr;
    juce::StringArray positional;
    Arguments arguments (args, 1);
    juce::String problem;

    while (arguments.next())
    {
        const auto& word = arguments.word();

        if (! arguments.isOption())
            positional.add (word);
        else if (word == "--help" || word == "-h")
            return (out << help, exitSuccess);
        else if (takeSettingOption (arguments, command.settings, command.stateFile, preset, problem))
        {
            if (problem.isNotEmpty())
                return usage (problem);
        }
        else if (word == "--overwrite" && ! arguments.hasInlineValue())
            command.overwrite = true;
        else if (word == "--oversample" && oversampling != nullptr)
        {
            if (problem = takeOversampling (arguments, *oversampling); problem.isNotEmpty())
                return usage (problem);
        }
        else
            return usage ("unknown option " + word);
    }

    // Exactly one positional word, the output, is required; a second one is named in the error.
    if (positional.size() != 1)
        return usage (positional.isEmpty() ? "needs " + juce::String (outputName) : "too many arguments: " + positional[1]);

    if (const auto presetProblem = combinePreset (preset, command.stateFile, command.settings); presetProblem.isNotEmpty())
        return usage (presetProblem);

    // The output is kept as typed, and each caller resolves it against the working directory.
    command.output = positional[0];
    return std::nullopt;
}

int plotCommand (const juce::StringArray& args, std::istream& /* in */, std::ostream& out, std::ostream& err, bool /* errIsTerminal */)
{
    const UsageError usage { "plot", err };
    SettingsCommand command;
    int oversampling = 1;

    if (const auto code = readSettingsCommand (args, plotHelp, usage, "OUTPUT.png", out, command, &oversampling))
        return *code;

    // These are references into command, so no settings are copied.
    const auto& [settings, stateFile, overwrite, outputText] = command;
    const auto output = resolvePath (outputText);

    // The name is checked before the settings, so a wrong extension is reported first.
    if (! output.hasFileExtension ("png"))
        return usage ("the plot is a PNG; name it .png: " + outputText);

    if (const auto result = checkSettings (settings); result.failed())
        return usage (result.getErrorMessage());

    // The output is checked before measuring, so no measuring runs when the result could not be
    // written.
    if (const auto outputProblem = problemWithOutput (output, overwrite); outputProblem.isNotEmpty())
        return failure (err, outputProblem);

    Measurement measurement;

    if (const auto result = measure (settings, stateFile, measurement, oversampling); result.failed())
        return failure (err, result.getErrorMessage());

    if (const auto result = writePng (drawPlot (measurement), output); result.failed())
        return failure (err, result.getErrorMessage());

    // The summary gives the 2nd and 3rd harmonics relative to the fundamental, with one decimal.
    out << "tarnwell: plot -> " << output.getFullPathName() << " (" << measurement.settingsText << "; 2nd harmonic "
        << juce::String (measurement.harmonicRelativeDb (2), 1) << " dB, 3rd "
        << juce::String (measurement.harmonicRelativeDb (3), 1) << " dB" << nonFiniteText (measurement.nonFiniteSamples)
        << ")" << std::endl;
    return exitSuccess;
}

int stateCommand (const juce::StringArray& args, std::istream& /* in */, std::ostream& out, std::ostream& err, bool /* errIsTerminal */)
{
    const UsageError usage { "state", err };
    SettingsCommand command;

    if (const auto code = readSettingsCommand (args, stateHelp, usage, "OUTPUT", out, command))
        return *code;

    const auto& [settings, stateFile, overwrite, outputText] = command;

    if (const auto result = checkSettings (settings); result.failed())
        return usage (result.getErrorMessage());

    const auto output = resolvePath (outputText);

    if (const auto outputProblem = problemWithOutput (output, overwrite); outputProblem.isNotEmpty())
        return failure (err, outputProblem);

    // This is refused even with --overwrite, because the output would replace the file the state
    // is read from.
    if (stateFile.exists() && isSameFile (stateFile, output))
        return failure (err, "the output would replace the --state file: " + output.getFullPathName());

    OrvaneAudioProcessor processor;

    // The state is loaded first and the settings applied after it, so --set values are applied on
    // top of the state's.
    if (stateFile != juce::File())
        if (const auto result = applyStateFile (processor, stateFile); result.failed())
            return failure (err, result.getErrorMessage());

    if (const auto result = applySettings (processor, settings); result.failed())
        return failure (err, result.getErrorMessage());

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // The bytes are written and then committed as a separate step, and a failure at either step is
    // reported.
    PendingFile pending (output);

    if (! pending.write (state.getData(), state.getSize()))
        return failure (err, "cannot write in " + output.getParentDirectory().getFullPathName());

    if (const auto result = pending.commit(); result.failed())
        return failure (err, result.getErrorMessage());

    out << "tarnwell: state -> " << output.getFullPathName() << " (" << describeSettings (processor, true) << ")"
        << std::endl;
    return exitSuccess;
}

int aliasCommand (const juce::StringArray& args, std::istream& /* in */, std::ostream& out, std::ostream& err, bool /* errIsTerminal */)
{
    const UsageError usage { "alias", err };
    Arguments arguments (args, 1);

    // alias takes no arguments. The first word other than help ends the command with a usage
    // error.
    while (arguments.next())
    {
        if (arguments.word() == "--help" || arguments.word() == "-h")
            return (out << aliasHelp, exitSuccess);

        return usage (arguments.isOption() ? "unknown option " + arguments.word()
                                           : "unexpected argument " + arguments.word());
    }

    AliasTable table;

    if (const auto result = measureAliasTable (table); result.failed())
        return failure (err, result.getErrorMessage());

    // The header has a 34-column label, then one 8-column column for each oversampling factor.
    out << "Inharmonic energy against the fundamental, in dB (4.1 kHz sine at -6 dBFS, 48 kHz)\n"
        << juce::String ("setting").paddedRight (' ', 34);

    for (auto factor : oversamplingFactors)
        out << (juce::String (factor) + "x").paddedLeft (' ', 8);

    out << std::endl;

    // Each row's name comes from aliasTableRows() at the same index as the table row, followed by
    // its values with one decimal.
    for (size_t row = 0; row < table.size(); ++row)
    {
        out << juce::String (aliasTableRows()[row].name).paddedRight (' ', 34);

        for (const auto& measurement : table[row])
            out << juce::String (measurement.inharmonicDb, 1).paddedLeft (' ', 8);

        out << std::endl;
    }

    return exitSuccess;
}

// Reads the words of a command whose only argument is a folder; gives the exit code when the
// command ends here (help, usage error). Without a word the folder is the fallback, or, with no
// fallback, a usage error.
std::optional<int> readFolderCommand (const juce::StringArray& args, const char* help, const UsageError& usage,
                                      std::ostream& out, const juce::String& fallback, juce::File& folder)
{
    juce::StringArray positional;
    Arguments arguments (args, 1);

    while (arguments.next())
    {
        if (! arguments.isOption())
            positional.add (arguments.word());
        else if (arguments.word() == "--help" || arguments.word() == "-h")
            return (out << help, exitSuccess);
        else
            return usage ("unknown option " + arguments.word());
    }

    if (positional.size() > 1)
        return usage ("too many arguments: " + positional[1]);

    // An empty fallback means OUTDIR is required. guide passes none, while demo falls back to
    // "demo-output".
    if (positional.isEmpty() && fallback.isEmpty())
        return usage ("needs OUTDIR");

    folder = resolvePath (positional.isEmpty() ? fallback : positional[0]);
    return std::nullopt;
}

int demoCommand (const juce::StringArray& args, std::istream& /* in */, std::ostream& out, std::ostream& err, bool /* errIsTerminal */)
{
    juce::File folder;

    if (const auto code = readFolderCommand (args, demoHelp, { "demo", err }, out, "demo-output", folder))
        return *code;

    return runDemo (folder, out, err);
}

int guideCommand (const juce::StringArray& args, std::istream& /* in */, std::ostream& out, std::ostream& err, bool /* errIsTerminal */)
{
    juce::File folder;

    if (const auto code = readFolderCommand (args, guideHelp, { "guide", err }, out, {}, folder))
        return *code;

    GuideSummary summary;

    if (const auto result = writeGuide (folder, summary); result.failed())
        return failure (err, result.getErrorMessage());

    out << "tarnwell: guide -> " << folder.getFullPathName() << " (" << summary.numFiles << " files, "
        << (summary.totalBytes + 512) / 1024 << " KiB)" << std::endl;
    return exitSuccess;
}

int manpageCommand (const juce::StringArray& args, std::istream& /* in */, std::ostream& out, std::ostream& err, bool /* errIsTerminal */)
{
    // Only the word right after "manpage" is looked at. If it is help, the help text is printed;
    // anything else is a usage error.
    if (args.size() > 1)
    {
        if (args[1] == "--help" || args[1] == "-h")
            return (out << manpageHelp, exitSuccess);

        return UsageError { "manpage", err } ("unexpected argument " + args[1]);
    }

    writeManPage (out, TARNWELL_VERSION);
    return exitSuccess;
}

// Each command takes the same arguments; only render draws a progress bar, when errors go to a
// terminal.
using CommandFunction = int (*) (const juce::StringArray& args, std::istream& in, std::ostream& out, std::ostream& err,
                                 bool errIsTerminal);

// What each command in the help texts' table runs; that table names the commands and their order.
CommandFunction functionOf (const juce::String& command)
{
    // The map is built once, on the first call. Its names must match the command table in the help
    // texts.
    static const std::map<juce::String, CommandFunction> functions {
        { "render", renderCommand }, { "params", paramsCommand }, { "plot", plotCommand },   { "state", stateCommand },
        { "demo", demoCommand },     { "guide", guideCommand },   { "alias", aliasCommand }, { "manpage", manpageCommand },
    };

    const auto found = functions.find (command);
    // The names passed in come from commandHelps(), so each is expected to be found in the map.
    jassert (found != functions.end()); // every command in the table has one
    return found->second;
}
} // namespace

juce::String versionText()
{
    // Adjacent string literals join at compile time, so TARNWELL_VERSION and TARNWELL_BUILD_TYPE
    // must expand to string literals.
    return "tarnwell " TARNWELL_VERSION " (" + juce::String (TARNWELL_PRODUCT_NAME) + "), JUCE "
         + juce::String (JUCE_MAJOR_VERSION) + "." + juce::String (JUCE_MINOR_VERSION) + "."
         + juce::String (JUCE_BUILDNUMBER) + ", " TARNWELL_BUILD_TYPE " build";
}

int runTarnwell (const juce::StringArray& args, std::istream& in, std::ostream& out, std::ostream& err,
                 bool errIsTerminal)
{
    // StringArray's operator[] gives an empty string when the index is out of range, so an empty
    // argument list also takes the empty-command branch.
    const auto command = args[0];

    // With no command, the help goes to err with exitUsage, whereas an explicit --help writes it
    // to out with success.
    if (command.isEmpty())
    {
        err << mainHelp;
        return exitUsage;
    }

    if (command == "--help" || command == "-h" || command == "help")
        return (out << mainHelp, exitSuccess);

    if (command == "--version" || command == "-V")
        return (out << versionText() << std::endl, exitSuccess);

    juce::StringArray names;

    // Names are collected along the way, so the error lists every command in the table's order.
    for (const auto& entry : commandHelps())
    {
        if (command == entry.name)
            return functionOf (entry.name) (args, in, out, err, errIsTerminal);

        names.add (entry.name);
    }

    err << "tarnwell: unknown command \"" << command << "\" (commands: " << names.joinIntoString (", ")
        << "; see tarnwell --help)" << std::endl;
    return exitUsage;
}
} // namespace tarnwell::cli
