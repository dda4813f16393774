#pragma once

// The command line (tools/tarnwell/cli): the entry point, each command's words read and handed
// to what the command does, the help texts kept as data, and the manual page made from them.
// The work itself is done in analysis/ and render/, which include nothing from here.

#include <juce_core/juce_core.h>

#include <iosfwd>

namespace tarnwell::cli
{
// The whole command line of `tarnwell`, without the program name; returns the exit code
// (0 success, 1 runtime failure, 2 usage error, 130 interrupted, 141 standard output's reader
// gone). `in` and `out` are what "-" names as render's input and output. Progress bars go to err
// only when it is a terminal, which the caller knows.
int runTarnwell (const juce::StringArray& args, std::istream& in, std::ostream& out, std::ostream& err,
                 bool errIsTerminal = false);

// What `tarnwell --version` prints: the version, the framework it was built with, the build type.
juce::String versionText();
} // namespace tarnwell::cli
