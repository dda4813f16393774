/*
 * Builds a roff manual page from the main help and every command's help. writeManPage sorts the
 * main help's lines by their shape into usage, description and exit codes, then writes NAME,
 * SYNOPSIS, DESCRIPTION, one COMMANDS subsection per entry of commandHelps(), and EXIT STATUS.
 * Every line of text passes through roffText, and verbatim blocks sit between no-fill and fill
 * requests.
 */
#include "cli/ManPage.h"

#include "cli/HelpTexts.h"

#include <ostream>

namespace tarnwell::cli
{
namespace
{
// Text as roff prints it literally: backslashes and hyphens escaped, and no line read as a request.
juce::String roffText (const juce::String& line)
{
    // Backslashes must be escaped first: the other order would turn "-" into "\-" and then double
    // its backslash into "\e-".
    auto text = line.replace ("\\", "\\e").replace ("-", "\\-");

    // roff takes a line that begins with a dot or an apostrophe as a request; a leading zero-width
    // \& makes it plain text.
    if (text.startsWithChar ('.') || text.startsWithChar ('\''))
        text = "\\&" + text;

    return text;
}

void writeVerbatim (std::ostream& out, const juce::StringArray& lines)
{
    out << ".nf\n";

    for (const auto& line : lines)
        out << roffText (line) << "\n";

    out << ".fi\n";
}

juce::StringArray linesOf (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text.trimEnd());
    return lines;
}
} // namespace

void writeManPage (std::ostream& out, const juce::String& version)
{
    const auto lines = linesOf (mainHelp);
    // The part after the first ": " of the first line is the title; with no ": " the title is
    // empty.
    const auto title = lines[0].fromFirstOccurrenceOf (": ", false, false);

    juce::StringArray usage, description, exitCodes;

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto& line = lines[i];

        // Any other non-blank line except the "Usage:" heading counts as description.
        if (line.startsWith ("  "))
            usage.add (line.substring (2));
        else if (line.startsWith ("Exit codes: "))
            exitCodes.add (line.fromFirstOccurrenceOf (": ", false, false));
        else if (line.isNotEmpty() && line != "Usage:")
            description.add (line);
    }

    out << ".TH TARNWELL 1 \"\" \"tarnwell " << version << "\" \"User Commands\"\n"
        << ".SH NAME\n" << "tarnwell \\- " << roffText (title) << "\n"
        << ".SH SYNOPSIS\n";
    writeVerbatim (out, usage);

    out << ".SH DESCRIPTION\n";

    for (const auto& line : description)
        out << roffText (line) << "\n";

    out << ".SH COMMANDS\n";

    for (const auto& command : commandHelps())
    {
        out << ".SS " << roffText (command.name) << "\n";
        writeVerbatim (out, linesOf (command.text));
    }

    out << ".SH \"EXIT STATUS\"\n" << roffText (exitCodes.joinIntoString (" ")) << "\n";
}
} // namespace tarnwell::cli
