#include "cli/Cli.h"
#include "render/Render.h"

#include <juce_events/juce_events.h>

#include <iostream>

#if JUCE_WINDOWS
 #include <fcntl.h>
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

#if JUCE_WINDOWS
    // "-" carries audio: no line-ending translation on standard input and output.
    _setmode (_fileno (stdin), _O_BINARY);
    _setmode (_fileno (stdout), _O_BINARY);
#endif

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return tarnwell::cli::runTarnwell (args, std::cin, std::cout, std::cerr, TARNWELL_ISATTY (2) != 0);
}
