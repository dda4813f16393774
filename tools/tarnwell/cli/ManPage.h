#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>

namespace tarnwell::cli
{
// Writes a manual page in roff (man(7)) from the program's help texts (HelpTexts.h): NAME and the
// exit codes come from the main help's first and last lines, SYNOPSIS from its usage lines, and
// each command's help becomes a section of its own, verbatim.
void writeManPage (std::ostream& out, const juce::String& version);
} // namespace tarnwell::cli
