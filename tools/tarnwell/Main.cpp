/*
 * Entry point of the tarnwell command line. It sets up the framework and interrupt handling,
 * converts the arguments to UTF-8 strings and runs the tool.
 */
#include "Cli.h"
#include "Render.h"

#include <juce_events/juce_events.h>

#include <iostream>

#if JUCE_WINDOWS
 #include <io.h>
 #define TARNWELL_ISATTY(fd) _isatty (fd)
#else
 #include <unistd.h>
 #define TARNWELL_ISATTY(fd) isatty (fd)
#endif

int main (int argc, char* argv[])
{
    // The parameter tree expects the framework's message manager to exist.
    juce::ScopedJuceInitialiser_GUI framework;
    tarnwell::cli::installInterruptHandlers();

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // The last argument tells the tool whether standard error is a terminal.
    return tarnwell::cli::runTarnwell (args, std::cout, std::cerr, TARNWELL_ISATTY (2) != 0);
}
