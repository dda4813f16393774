/*
 * Implements the platform layer twice, picked by _WIN32: the Windows branch converts UTF-8 to and
 * from UTF-16 around every wide API call, rebuilds the arguments from the wide command line and
 * quotes words back into one command line for CreateProcessW, while the POSIX branch hands the
 * UTF-8 bytes straight to setenv, dlopen and posix_spawnp. SharedLibrary keeps the one handle
 * open() sets until its destructor releases it, and symbol() looks names up in that handle.
 * runAndWait blocks the calling thread until the child has ended.
 */
#include "HostPlatform.h"

#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>

 #include <shellapi.h>
#else
 #include <dlfcn.h>
 #include <spawn.h>
 #include <sys/wait.h>

 #include <cstdlib>

// The process's own environment, which setenv changes, so a child started by runAndWait sees what
// setEnvironmentVariable set.
extern char** environ;
#endif

namespace tarnwell::testhost::platform
{
// u8path reads the bytes as UTF-8 whatever the narrow locale encoding is.
std::filesystem::path pathFromUtf8 (const std::string& text) { return std::filesystem::u8path (text); }

std::string utf8FromPath (const std::filesystem::path& path) { return path.u8string(); }

#ifdef _WIN32
namespace
{
// Two passes: the first, with no buffer, returns how many UTF-16 units are needed, and the second
// fills them. The length is passed explicitly, so no terminating zero is counted; for example, "é"
// is 2 bytes in and 1 unit out.
std::wstring wide (const std::string& text)
{
    // A zero-length input makes MultiByteToWideChar fail, so it is answered here.
    if (text.empty())
        return {};

    const auto length = MultiByteToWideChar (CP_UTF8, 0, text.data(), (int) text.size(), nullptr, 0);
    std::wstring result ((size_t) length, L'\0');
    MultiByteToWideChar (CP_UTF8, 0, text.data(), (int) text.size(), result.data(), length);
    return result;
}

std::string utf8 (const wchar_t* text)
{
    // With -1 the count includes the terminating zero, so 1 means an empty string and 0 means the
    // conversion failed; both return empty.
    const auto length = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);

    if (length <= 1)
        return {};

    std::string result ((size_t) length, '\0');
    WideCharToMultiByte (CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
    result.pop_back(); // the terminating zero
    return result;
}

// One argument as the C run-time's parser reads it back: in quotes when it has a space, a tab or a
// quote, with the backslashes before a quote (and before the closing one) doubled.
std::wstring quoted (const std::wstring& argument)
{
    // An empty argument is still quoted, so it comes back as an empty argument rather than
    // vanishing.
    if (! argument.empty() && argument.find_first_of (L" \t\"") == std::wstring::npos)
        return argument;

    std::wstring result = L"\"";
    size_t backslashes = 0;

    for (const auto c : argument)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }

        // Backslashes before an ordinary character stay as they are; before a quote each is
        // doubled and one more escapes the quote: x\" becomes x\\\".
        result.append (c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        result += c;
    }

    result.append (2 * backslashes, L'\\');
    return result + L"\"";
}
} // namespace

std::vector<std::string> commandLineArguments (int argc, char* argv[])
{
    int count = 0;
    auto** arguments = CommandLineToArgvW (GetCommandLineW(), &count);

    // When the wide parse fails or counts differently from main's argv, the narrow arguments are
    // returned as they are, so the result has argc entries in both cases.
    if (arguments == nullptr || count != argc)
    {
        LocalFree (arguments);
        return { argv, argv + argc };
    }

    std::vector<std::string> result;

    for (int i = 0; i < count; ++i)
        result.push_back (utf8 (arguments[i]));

    LocalFree (arguments);
    return result;
}

void setEnvironmentVariable (const char* name, const std::string& value)
{
    // The C run-time's copy, which it hands on to Windows' own.
    _wputenv (wide (std::string (name) + "=" + value).c_str());
}

SharedLibrary::~SharedLibrary()
{
    if (handle != nullptr)
        FreeLibrary (static_cast<HMODULE> (handle));
}

bool SharedLibrary::open (const std::string& path, std::string& error)
{
    // The wide API needs a native path, hence the UTF-8 conversion; on failure the error text
    // carries the numeric GetLastError code.
    handle = LoadLibraryW (pathFromUtf8 (path).c_str());

    if (handle == nullptr)
        error = "LoadLibraryW failed with error " + std::to_string (GetLastError());

    return handle != nullptr;
}

void* SharedLibrary::symbol (const char* name) const
{
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name));
}

int runAndWait (const std::vector<std::string>& command)
{
    if (command.empty())
        return -1;

    std::wstring commandLine;

    for (const auto& word : command)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted (wide (word));

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION process {};

    // With no application name, CreateProcessW takes the program from the first word of the line
    // and searches for it; it may write into the buffer, hence data() on a non-const string. A
    // null environment makes the child inherit this process's, which setEnvironmentVariable
    // updates.
    if (! CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;

    DWORD exitCode = 0;
    const auto ended = WaitForSingleObject (process.hProcess, INFINITE) == WAIT_OBJECT_0
                    && GetExitCodeProcess (process.hProcess, &exitCode);
    // Both handles are closed whether or not the wait succeeded; -1 stands for a failed wait or
    // exit-code query.
    CloseHandle (process.hThread);
    CloseHandle (process.hProcess);
    return ended ? (int) exitCode : -1;
}
#else
std::vector<std::string> commandLineArguments (int argc, char* argv[]) { return { argv, argv + argc }; }

void setEnvironmentVariable (const char* name, const std::string& value) { setenv (name, value.c_str(), 1); }

SharedLibrary::~SharedLibrary()
{
    if (handle != nullptr)
        dlclose (handle);
}

bool SharedLibrary::open (const std::string& path, std::string& error)
{
    // RTLD_LOCAL: the plug-in's framework copy stays its own.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        error = dlerror();

    return handle != nullptr;
}

void* SharedLibrary::symbol (const char* name) const { return dlsym (handle, name); }

int runAndWait (const std::vector<std::string>& command)
{
    if (command.empty())
        return -1;

    // posix_spawnp takes non-const char pointers, so the words are copied into strings that
    // outlive the call, and the array ends with the null pointer exec expects.
    std::vector<std::string> words (command);
    std::vector<char*> arguments;

    for (auto& word : words)
        arguments.push_back (word.data());

    arguments.push_back (nullptr);
    pid_t child = 0;
    int status = 0;

    // The first word is searched for on PATH. waitpid runs only when the spawn succeeded, and a
    // child ended by a signal counts as -1, not as an exit code.
    if (posix_spawnp (&child, arguments.front(), nullptr, nullptr, arguments.data(), environ) != 0
        || waitpid (child, &status, 0) != child || ! WIFEXITED (status))
        return -1;

    return WEXITSTATUS (status);
}
#endif
} // namespace tarnwell::testhost::platform
