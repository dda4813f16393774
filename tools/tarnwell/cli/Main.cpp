#include "cli/Cli.h"
#include "render/Platform.h"
#include "render/Render.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    // The parameter tree expects the framework's message manager to exist.
    juce::ScopedJuceInitialiser_GUI framework;
    tarnwell::cli::installInterruptHandlers();

    // "-" carries audio: no line-ending translation on standard input and output.
    tarnwell::cli::platform::prepareStandardStreams();

    return tarnwell::cli::runTarnwell (tarnwell::cli::platform::commandLineArguments (argc, argv), std::cin, std::cout,
                                       std::cerr, tarnwell::cli::platform::standardErrorIsTerminal());
}
