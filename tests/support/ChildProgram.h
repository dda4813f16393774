#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace tarnwell::test
{
// A program started with a pipe on its standard input and one on its standard output, its
// standard error written to a file, for the tests that need a real process: an interrupt, a
// pipeline, a closed pipe, a command line with letters beyond ASCII. What differs between Windows
// and POSIX systems is in ChildProgramWindows.cpp and ChildProgramPosix.cpp, and nowhere else.
// The command line is run as given: builtProgramCommand (BuiltProgram.h) puts a cross build's
// emulator in front of one of this build's programs.
class ChildProgram
{
public:
    // The first word names the program; the words reach it as they are (UTF-8 here).
    ChildProgram (const juce::StringArray& commandLine, const juce::File& errorFile);
    ~ChildProgram(); // closes the pipes and waits for the program

    bool hasStarted() const;

    // Everything to the program's standard input; false when its reader has gone.
    bool write (const std::string& bytes);
    void closeInput();

    // Up to maxBytes from the program's standard output; fewer only at its end.
    std::string read (size_t maxBytes = std::string::npos);
    void closeOutput();

    // What a user does to stop a program. POSIX: SIGINT, SIGTERM. Windows: Ctrl-C and Ctrl-Break,
    // delivered through the console the program was given (Windows has no SIGTERM to send).
    enum class Stop
    {
        interrupt,
        terminate
    };

    // Why this system cannot deliver that stop to a program, or empty when it can.
    static juce::String whyStopIsUndeliverable (Stop how);

    // False when the stop could not be sent.
    bool stop (Stop how);

    // The exit code, or -1 when a signal ended the program instead.
    int waitForExit();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace tarnwell::test
