#include "render/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <system_error>

#include <windows.h>

#include <shellapi.h>

namespace tarnwell::cli::platform
{
namespace
{
std::atomic<int>* stopFlag = nullptr;
UINT consoleCodePageBefore = 0;

BOOL WINAPI onConsoleEvent (DWORD event)
{
    if (stopFlag != nullptr)
        stopFlag->store (1);

    switch (event)
    {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return TRUE;

        default:
            // The console is closing, or the user logging off, or Windows shutting down: the
            // process ends when this returns, so it waits here while the program removes what it
            // had not finished and exits (Windows allows a few seconds for that).
            Sleep (INFINITE);
            return TRUE;
    }
}

bool isConsole (DWORD standardHandle)
{
    DWORD mode = 0;
    return GetConsoleMode (GetStdHandle (standardHandle), &mode) != 0;
}

void restoreConsoleCodePage()
{
    SetConsoleOutputCP (consoleCodePageBefore);
}

juce::String lastErrorText (DWORD error)
{
    return std::error_code ((int) error, std::system_category()).message();
}
} // namespace

juce::StringArray commandLineArguments (int argc, char* argv[])
{
    juce::StringArray args;
    int count = 0;

    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            args.add (juce::String (wide[i]));

        LocalFree (wide);
        return args;
    }

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return args;
}

void prepareStandardStreams()
{
    _setmode (_fileno (stdin), _O_BINARY);
    _setmode (_fileno (stdout), _O_BINARY);

    if (isConsole (STD_ERROR_HANDLE) || isConsole (STD_OUTPUT_HANDLE))
    {
        consoleCodePageBefore = GetConsoleOutputCP();

        if (consoleCodePageBefore != CP_UTF8 && SetConsoleOutputCP (CP_UTF8))
            std::atexit (restoreConsoleCodePage);
    }
}

bool standardErrorIsTerminal()
{
    // _isatty() is true for any character device, the NUL device too.
    return isConsole (STD_ERROR_HANDLE);
}

void installStopHandlers (std::atomic<int>& flag)
{
    stopFlag = &flag;
    SetConsoleCtrlHandler (onConsoleEvent, TRUE);
}

bool lastWriteFoundReaderGone() noexcept
{
    // ERROR_NO_DATA: the pipe is being closed; ERROR_PIPE_NOT_CONNECTED when its reader has closed
    // it already (Wine reports a closed POSIX pipe so too).
    const auto error = GetLastError();
    return errno == EPIPE || error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

juce::String hiddenName (const juce::String& name)
{
    return name;
}

void createHidden (const juce::File& file)
{
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);

    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle (handle);
}

juce::Result replaceFile (const juce::File& source, const juce::File& target)
{
    const auto from = source.getFullPathName();
    const auto attributes = GetFileAttributesW (from.toWideCharPointer());

    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0)
        SetFileAttributesW (from.toWideCharPointer(), attributes & ~(DWORD) FILE_ATTRIBUTE_HIDDEN);

    // One step, on the same volume; an existing target is replaced only when nothing holds it open.
    if (MoveFileExW (from.toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return juce::Result::ok();

    return juce::Result::fail (lastErrorText (GetLastError()));
}
} // namespace tarnwell::cli::platform
