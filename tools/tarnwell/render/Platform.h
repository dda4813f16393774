#pragma once

// What tarnwell does differently on Windows and on POSIX systems, all of it here: one source file
// per kind of system (PlatformPosix.cpp, PlatformWindows.cpp), which CMake chooses. Everything
// else goes through the framework, which names files in full on each system (UTF-16 on Windows).

#include <juce_core/juce_core.h>

#include <atomic>

namespace tarnwell::cli::platform
{
// The program's arguments without its name, as the user gave them. On Windows they come from the
// wide command line, so that a file name in any script reaches the framework whole; the narrow
// argv there holds the ANSI code page's guesses.
juce::StringArray commandLineArguments (int argc, char* argv[]);

// Standard input and output carry audio as it is: no line-ending or end-of-file translation.
// Messages that name files with letters beyond ASCII reach a Windows console as written (UTF-8).
void prepareStandardStreams();

bool standardErrorIsTerminal();

// Every request to stop sets `flag`, and only that; the program polls it, removes what it had not
// finished and ends with 130. POSIX: SIGINT and SIGTERM, and SIGPIPE ignored, so that a closed
// output pipe is a failed write. Windows: Ctrl-C, Ctrl-Break, and the console's closing, logoff
// and shutdown, which end the process when the handler returns: it waits there for the program
// to end by itself.
void installStopHandlers (std::atomic<int>& flag);

// True when the write that just failed went to a pipe whose reader has gone: EPIPE on POSIX; on
// Windows the pipe's ERROR_NO_DATA (or its kin), which the C library reports as EINVAL.
bool lastWriteFoundReaderGone() noexcept;

// A temporary file hidden from a listing of its folder from the moment it exists: the leading dot
// of its name does that on POSIX systems; on Windows, where a dot hides nothing, createHidden makes
// the file empty with the hidden attribute before it is opened for writing (a file hidden after
// it was made would be seen unhidden meanwhile). An existing file is left as it is.
juce::String hiddenName (const juce::String& name);
void createHidden (const juce::File& file);

// Moves source over target in one step, replacing a file that is there (a plain rename on Windows
// refuses that). The moved file is no longer hidden. The error names the reason.
juce::Result replaceFile (const juce::File& source, const juce::File& target);
} // namespace tarnwell::cli::platform
