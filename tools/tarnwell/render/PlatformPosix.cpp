#include "render/Platform.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <unistd.h>

namespace tarnwell::cli::platform
{
namespace
{
std::atomic<int>* stopFlag = nullptr;

extern "C" void onStopSignal (int);

extern "C" void onStopSignal (int)
{
    if (stopFlag != nullptr)
        stopFlag->store (1);
}

std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}
} // namespace

juce::StringArray commandLineArguments (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return args;
}

void prepareStandardStreams() {}

bool standardErrorIsTerminal()
{
    return isatty (STDERR_FILENO) != 0;
}

void installStopHandlers (std::atomic<int>& flag)
{
    stopFlag = &flag;
    std::signal (SIGINT, onStopSignal);
    std::signal (SIGTERM, onStopSignal);

    // A closed pipe on standard output then fails the write (EPIPE) instead of ending the process
    // before it can remove its temporary files.
    std::signal (SIGPIPE, SIG_IGN);
}

bool lastWriteFoundReaderGone() noexcept
{
    return errno == EPIPE;
}

juce::String hiddenName (const juce::String& name)
{
    return "." + name;
}

void createHidden (const juce::File&) {}

juce::Result replaceFile (const juce::File& source, const juce::File& target)
{
    // rename() replaces an existing target in one step, so readers never see a partial file.
    std::error_code error;
    std::filesystem::rename (toPath (source), toPath (target), error);
    return error ? juce::Result::fail (error.message()) : juce::Result::ok();
}
} // namespace tarnwell::cli::platform
