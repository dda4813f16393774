// The Windows half of ChildProgram.h; ChildProgramPosix.cpp is the other.
#ifdef _WIN32

 #include "support/ChildProgram.h"

 #include <windows.h>

namespace tarnwell::test
{
struct ChildProgram::Impl
{
    PROCESS_INFORMATION process {};
    HANDLE input = nullptr, output = nullptr;
    bool started = false, onItsConsole = false;
};

namespace
{
void closeOnce (HANDLE& handle)
{
    if (handle != nullptr)
        CloseHandle (handle);

    handle = nullptr;
}

// While this process shares a program's console to send it an event, the event reaches this
// process too: Ctrl-Break, which no flag makes a process ignore, would end it. This handler takes
// that copy instead and says it has, so that the handler stays until the copy has come.
HANDLE ownCopyArrived = CreateEventW (nullptr, TRUE, FALSE, nullptr);

BOOL WINAPI takeOwnCopy (DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;

    SetEvent (ownCopyArrived);
    return TRUE;
}

void leaveProgramsConsole()
{
    FreeConsole();
    SetConsoleCtrlHandler (takeOwnCopy, FALSE);
    AttachConsole (ATTACH_PARENT_PROCESS);
}

// Wine's version when this runs under Wine (its ntdll says so), else null.
const char* wineVersion()
{
    using GetVersion = const char* (*) ();
    auto* ntdll = GetModuleHandleW (L"ntdll.dll");
    const auto get = ntdll != nullptr ? reinterpret_cast<GetVersion> (reinterpret_cast<void*> (GetProcAddress (ntdll, "wine_get_version")))
                                      : nullptr;
    return get != nullptr ? get() : nullptr;
}

// One word of a command line as the C runtime's parser reads it back: quoted, with the
// backslashes before a quote doubled.
juce::String quoted (const juce::String& word)
{
    if (word.isNotEmpty() && ! word.containsAnyOf (" \t\n\v\""))
        return word;

    juce::String result ("\"");
    int backslashes = 0;

    for (auto c : word)
    {
        if (c == '\\')
        {
            ++backslashes;
            continue;
        }

        result << juce::String::repeatedString ("\\", c == '"' ? backslashes * 2 + 1 : backslashes);
        backslashes = 0;
        result += juce::String::charToString (c);
    }

    return result + juce::String::repeatedString ("\\", backslashes * 2) + "\"";
}

// A pipe whose one end the program inherits.
bool makePipe (HANDLE& ours, HANDLE& theirs, bool theyRead)
{
    SECURITY_ATTRIBUTES inheritable { sizeof (inheritable), nullptr, TRUE };
    HANDLE readEnd = nullptr, writeEnd = nullptr;

    if (! CreatePipe (&readEnd, &writeEnd, &inheritable, 0))
        return false;

    ours = theyRead ? writeEnd : readEnd;
    theirs = theyRead ? readEnd : writeEnd;
    SetHandleInformation (ours, HANDLE_FLAG_INHERIT, 0);
    return true;
}
} // namespace

ChildProgram::ChildProgram (const juce::StringArray& commandLine, const juce::File& errorFile) : impl (std::make_unique<Impl>())
{
    juce::StringArray words;

    for (const auto& word : commandLine)
        words.add (quoted (word));

    HANDLE childInput = nullptr, childOutput = nullptr;

    if (! makePipe (impl->input, childInput, true) || ! makePipe (impl->output, childOutput, false))
        return;

    SECURITY_ATTRIBUTES inheritable { sizeof (inheritable), nullptr, TRUE };
    auto childError = CreateFileW (errorFile.getFullPathName().toWideCharPointer(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);

    // A console of its own, hidden, through which stop() delivers Ctrl-C and Ctrl-Break as a user's
    // console would; a console's events cannot be sent to a program elsewhere.
    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = childError;

    auto line = words.joinIntoString (" ");
    std::wstring writable (line.toWideCharPointer());

    impl->started = childError != INVALID_HANDLE_VALUE
                 && CreateProcessW (nullptr, writable.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT,
                                    nullptr, nullptr, &startup, &impl->process);

    CloseHandle (childInput);
    CloseHandle (childOutput);

    if (childError != INVALID_HANDLE_VALUE)
        CloseHandle (childError);
}

ChildProgram::~ChildProgram()
{
    closeInput();
    closeOutput();
    waitForExit();

    if (impl->started)
    {
        CloseHandle (impl->process.hThread);
        CloseHandle (impl->process.hProcess);
    }
}

bool ChildProgram::hasStarted() const { return impl->started; }

bool ChildProgram::write (const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();)
    {
        DWORD written = 0;

        if (! WriteFile (impl->input, bytes.data() + done, (DWORD) std::min<size_t> (bytes.size() - done, 1 << 20), &written, nullptr))
            return false;

        done += written;
    }

    return true;
}

void ChildProgram::closeInput() { closeOnce (impl->input); }

std::string ChildProgram::read (size_t maxBytes)
{
    std::string result;
    char chunk[65536];

    while (result.size() < maxBytes && impl->output != nullptr)
    {
        DWORD got = 0;

        if (! ReadFile (impl->output, chunk, (DWORD) std::min (sizeof (chunk), maxBytes - result.size()), &got, nullptr) || got == 0)
            break;

        result.append (chunk, got);
    }

    return result;
}

void ChildProgram::closeOutput() { closeOnce (impl->output); }

juce::String ChildProgram::whyStopIsUndeliverable (Stop how)
{
    // Wine's console server sends Ctrl-C only (as SIGINT to the Wine processes); it refuses any other
    // event, so GenerateConsoleCtrlEvent fails for Ctrl-Break and nothing reaches the program.
    if (const auto* wine = wineVersion(); wine != nullptr && how == Stop::terminate)
        return juce::String ("Wine ") + wine + " delivers no Ctrl-Break: its console sends Ctrl-C only";

    return {};
}

bool ChildProgram::stop (Stop how)
{
    if (! impl->started || impl->onItsConsole)
        return false;

    // This process joins the program's console to send the event to every process there (group 0:
    // a group of the program's own would keep Ctrl-C from it), takes its own copy, and goes back to
    // its own console once the program has ended and that copy has come (waitForExit). Ctrl-C is
    // enabled meanwhile, so that its copy comes too.
    FreeConsole();

    if (AttachConsole (impl->process.dwProcessId) == 0)
    {
        AttachConsole (ATTACH_PARENT_PROCESS);
        return false;
    }

    ResetEvent (ownCopyArrived);
    SetConsoleCtrlHandler (nullptr, FALSE);
    SetConsoleCtrlHandler (takeOwnCopy, TRUE);

    if (! GenerateConsoleCtrlEvent (how == Stop::interrupt ? CTRL_C_EVENT : CTRL_BREAK_EVENT, 0))
    {
        leaveProgramsConsole();
        return false;
    }

    impl->onItsConsole = true;
    return true;
}

int ChildProgram::waitForExit()
{
    if (! impl->started)
        return -1;

    WaitForSingleObject (impl->process.hProcess, INFINITE);

    if (impl->onItsConsole)
    {
        // The cap only ends a hang: the copy is sent when the program's is.
        WaitForSingleObject (ownCopyArrived, 60000);
        leaveProgramsConsole();
        impl->onItsConsole = false;
    }

    DWORD code = 0;
    GetExitCodeProcess (impl->process.hProcess, &code);
    return (int) code;
}
} // namespace tarnwell::test

#endif
