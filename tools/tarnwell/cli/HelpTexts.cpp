/*
 * Holds every help text of tarnwell as raw string literals, one for the program as a whole and one
 * per command, and pairs each command word with its text in a table built on first use. The raw
 * literals keep the quotes, indentation and line breaks of the printed text without escapes, so
 * what is written here is exactly what is printed, down to the final newline. According to the
 * manpage text, the manual page is made from these same strings, so an edit here changes both.
 */
#include "cli/HelpTexts.h"

namespace tarnwell::cli
{
// General usage for the whole program. It is not in the command table below, so a lookup by
// command word never returns it. Its exit codes must stay in step with those documented for
// runTarnwell.
const char* const mainHelp = R"(tarnwell: run audio through the Tarn Well Tube Saturation plug-in

Usage:
  tarnwell render INPUT OUTPUT [--preset NAME] [--set ID=VALUE]... [--state FILE]
                  [--block-size N] [--oversample N] [--bit-depth 16|24] [--overwrite] [--quiet]
  tarnwell render INPUT... -o OUTDIR [-j N] [--format wav|aiff|flac|ogg] [options as above]
  tarnwell params [--presets] [--json]
  tarnwell plot [--preset NAME] [--set ID=VALUE]... [--state FILE] [--oversample N] [--overwrite]
                OUTPUT.png
  tarnwell alias
  tarnwell state [--preset NAME] [--set ID=VALUE]... [--state FILE] [--overwrite] OUTPUT
  tarnwell demo [OUTDIR]
  tarnwell guide OUTDIR
  tarnwell manpage
  tarnwell --version

Run "tarnwell COMMAND --help" for the details of a command.
Exit codes: 0 success, 1 failure, 2 usage error, 130 interrupted, 141 output pipe closed.
)";

// Covers both the single-file form and the batch form with -o. The ranges and defaults it states
// (block size 1 to 65536, default 512; oversample 1, 2, 4, 8 or 16) are only words here, and
// nothing in this file checks them against what the command accepts. plot and state say "as for
// render", so changing an option's wording here also changes what those texts mean.
const char* const renderHelp = R"(Usage: tarnwell render INPUT OUTPUT [options]
       tarnwell render INPUT... -o OUTDIR [-j N] [--format wav|aiff|flac|ogg] [options]

Runs a mono or stereo WAV, AIFF, FLAC, Ogg Vorbis or MP3 file through the plug-in, exactly as a
host would, and writes the result with the same channels, rate and length. The input's format is
read from its content, whatever its name (.oga is Ogg audio too). The output format follows
OUTPUT's extension (.wav, .aif, .aiff, .flac, .ogg); WAV is written as 32-bit float.

INPUT - reads standard input: a WAV, also a WAV stream of unknown length as ffmpeg and sox write
it to a pipe, or any of the formats above; it is copied to a temporary file first, so the render
starts when the input ends. OUTPUT - writes a WAV stream to standard output, the same bytes as a
WAV file; the summary and the progress bar then go to standard error when it is a terminal, and
nowhere else. When standard output's reader stops reading, tarnwell ends quietly with code 141.
  sox in.flac -t wav - | tarnwell render - - --preset tape-glue | sox -t wav - out.flac

With -o OUTDIR every INPUT is rendered into OUTDIR (created if needed) under its own name:
  -o, --output-dir OUTDIR  the folder for the outputs
  -j, --jobs N      render N files at once, each on its own processor (default: one per core);
                    every output is the same, to the byte, as when rendered alone
  --format F        write wav, aiff, flac or ogg; without it each file keeps its own format
                    where it can be written (WAV, AIFF, FLAC, Ogg Vorbis), else becomes WAV
A file that fails is reported in one line and the others go on; one progress bar follows the
batch; the last line counts the files rendered and failed, and the exit code is 1 if any failed.
Two inputs that would write the same file, or an output that would replace an input, stop the
batch before anything is rendered.

Options:
  --preset NAME     start from a factory preset, by its ID or its name, e.g. tape-glue or
                    "Tape Glue" (see "tarnwell params --presets"); not with --state
  --set ID=VALUE    set a parameter from the text it shows, e.g. beauty=50, beautyType=C,
                    beautyFilter="2650 Hz", beastFilter=OFF, output=-6 (see "tarnwell params");
                    texts are case-sensitive and must be read exactly as written; applied after
                    --preset or --state, in the order given
  --state FILE      load a state saved by the plug-in (or its XML) before any --set
  --block-size N    samples per processing block, 1 to 65536 (default 512)
  --oversample N    run the plug-in at N times the file's rate, N = 1, 2, 4, 8 or 16 (default 1:
                    exactly as a host runs it); high drive then adds far fewer inharmonic tones
                    (see "tarnwell alias"), at about N times the time. The output keeps the
                    input's rate and length and is aligned with it to the sample
  --bit-depth 16|24 write integer PCM instead of the format's default
  --overwrite       replace OUTPUT (or the files in OUTDIR) if it exists (never the input)
  --quiet           no progress bar

Each output is written to a hidden temporary file beside it and renamed when complete, so a
failure or Ctrl-C leaves no partial file.
)";

// The count of seven parameters is fixed prose, not computed from the plug-in, and must be edited
// by hand if that count changes.
const char* const paramsHelp = R"(Usage: tarnwell params [--presets] [--json]

Lists the plug-in's seven parameters: ID, name, range, step, default and the default's text.
  --presets  list the factory presets instead: ID, name, description and their settings, as
             "render --preset" applies them and VST3, LV2 and CLAP hosts offer them
  --json     print them as a JSON array
)";

// The second usage line is indented by 21 spaces, the width of "Usage: tarnwell plot ", so its
// options line up under the first line's options.
const char* const plotHelp = R"(Usage: tarnwell plot [--preset NAME] [--set ID=VALUE]... [--state FILE] [--oversample N]
                     [--overwrite] OUTPUT.png

Draws, from the real processor at 48 kHz, the transfer curve (output against input level for a
slow full-scale sine) and the harmonic spectrum of a 1 kHz sine at -6 dBFS, into a PNG.
  --preset NAME    as for render
  --set ID=VALUE   as for render
  --state FILE     as for render
  --oversample N   as for render: the processor runs at N times 48 kHz (1, 2, 4, 8 or 16)
  --overwrite      replace OUTPUT.png if it exists
)";

// The measurement's figures (4.1 kHz, -6 dBFS, 48 kHz, 1.5 s, harmonics 1 to 5, Blackman window)
// appear here as prose only, so a change to the measurement does not reach this text by itself.
const char* const aliasHelp = R"(Usage: tarnwell alias

Measures how much of the saturation's harmonics above half the sample rate fold back as
inharmonic tones, for a few settings and every --oversample factor: a 4.1 kHz sine at -6 dBFS,
48 kHz, 1.5 s through the processor; over the last second (Blackman window), the energy from
30 Hz to 20 kHz outside harmonics 1 to 5, in dB against the fundamental. Lower is cleaner.
)";

// OUTPUT here is the file that render's --state option and the plug-in read back, so this text and
// renderHelp describe one format from both ends.
const char* const stateHelp = R"(Usage: tarnwell state [--preset NAME] [--set ID=VALUE]... [--state FILE] [--overwrite] OUTPUT

Writes the plug-in's state with the given settings, the block a host saves with its project, to
OUTPUT; "tarnwell render --state OUTPUT" and the plug-in read it back.
  --preset NAME    as for render
  --set ID=VALUE   as for render
  --state FILE     start from this state instead of the defaults
  --overwrite      replace OUTPUT if it exists
)";

// The default folder demo-output and the file names it lists are stated only as text here and must
// match what the demo command writes.
const char* const demoHelp = R"(Usage: tarnwell demo [OUTDIR]

Synthesises a few seconds of music (plucked chords, bass, drums), renders it at the defaults and
through every factory preset, and writes input.wav, one WAV and one plot per setting into OUTDIR
(default demo-output; its earlier demo files are replaced), named by the preset's ID. Prints each
setting's peak and RMS and the levels of the 2nd and 3rd harmonics of a 1 kHz test sine relative
to the fundamental.
)";

// The counts it gives (ten curves, three amounts, two levels, a 997 Hz sine, 1x and 8x) are
// hand-written and must be edited whenever the guide's drawing changes.
const char* const guideHelp = R"(Usage: tarnwell guide OUTDIR

Draws the picture guide to the plug-in's sound into OUTDIR (created if needed): index.md, a
Markdown page, and its PNGs. All of it is measured from the real processor at 48 kHz: for each
of the ten curves its transfer curves at three amounts, the harmonics of a 997 Hz sine at two
levels and a table of them (dBc, THD, DC offset); an overview of all ten; the two tone filters'
responses, left and right channel; the output level against the output soft clip; the table
"tarnwell alias" prints, with the spectrum of the setting that folds back the most at 1x and at
8x. The guide's own files in OUTDIR are replaced; nothing else there is touched. Prints one
summary line.
The repository keeps the guide in docs/guide: "tarnwell guide docs/guide" redraws it.
)";

// Describes the command that turns the texts in the table below into a roff manual page.
const char* const manpageHelp = R"(Usage: tarnwell manpage

Prints tarnwell's manual page (roff, for man), made from the help texts of its commands, so the
two always agree. The installed manual page is made this way when the project is built.
)";

// Returns the per-command texts as eight pairs of command word and text, in a fixed order;
// mainHelp is not among them.
const std::vector<CommandHelp>& commandHelps()
{
    // A function-local static is constructed once, on the first call, and C++ makes that
    // construction thread-safe. Every caller therefore gets the same vector, and the returned
    // reference stays valid until the program exits. The entries run in this order, which differs
    // from the order of the usage lines in mainHelp, so anything that walks the table lists the
    // commands this way.
    static const std::vector<CommandHelp> table {
        { "render", renderHelp }, { "params", paramsHelp }, { "plot", plotHelp },   { "state", stateHelp },
        { "demo", demoHelp },     { "guide", guideHelp },   { "alias", aliasHelp }, { "manpage", manpageHelp },
    };
    return table;
}
} // namespace tarnwell::cli
