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

void ChildProgram::stop (Stop how)
{
    if (! impl->started || impl->onItsConsole)
        return;

    // This process joins the program's console for the event, ignoring it itself, and goes back to
    // its own console once the program has ended (waitForExit).
    FreeConsole();
    impl->onItsConsole = AttachConsole (impl->process.dwProcessId) != 0;
    SetConsoleCtrlHandler (nullptr, TRUE);
    GenerateConsoleCtrlEvent (how == Stop::interrupt ? CTRL_C_EVENT : CTRL_BREAK_EVENT, 0);
}

int ChildProgram::waitForExit()
{
    if (! impl->started)
        return -1;

    WaitForSingleObject (impl->process.hProcess, INFINITE);

    if (impl->onItsConsole)
    {
        FreeConsole();
        SetConsoleCtrlHandler (nullptr, FALSE);
        AttachConsole (ATTACH_PARENT_PROCESS);
        impl->onItsConsole = false;
    }

    DWORD code = 0;
    GetExitCodeProcess (impl->process.hProcess, &code);
    return (int) code;
}
} // namespace tarnwell::test

#endif
